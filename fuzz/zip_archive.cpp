// Script packages arrive as zip archives from the update host: any bytes must unpack or answer NO, and nothing
// may be written outside the destination folder.
#include "platform/foundation/FileUtil.h"
#include "sdk/qq/ZWArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Folder {
    std::string root;
    Folder() {
        std::string pattern = "/tmp/fuzz-zip-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        root = pattern;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    std::string archive = folder.root + "/in.zip";
    std::string destination = folder.root + "/out";
    pf::FileUtil::writeFileAtomically(archive, std::string_view(reinterpret_cast<const char*>(data), size));
    ZWArchive::unzipFileAtPath(archive, destination);
    // Only the destination and the archive may exist in the folder afterwards.
    pf::FileUtil::remove(destination);
    pf::FileUtil::remove(archive);
    if (::rmdir(folder.root.c_str()) != 0) {
        std::abort();
    }
    ::mkdir(folder.root.c_str(), 0700);
    return 0;
}
