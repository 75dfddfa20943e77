// Script packages arrive as zip archives from the update host: any bytes must unpack or answer NO, and nothing
// may be written outside the destination folder.
#include "platform/foundation/FileUtil.h"
#include "sdk/qq/ZWArchive.h"

#include <fcntl.h>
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
    int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !pf::FileUtil::writeAll(fd, std::string_view(reinterpret_cast<const char*>(data), size))) {
        std::abort();
    }
    ::close(fd);
    ZWArchive::unzipFileAtPath(archive, destination);
    // Only the destination and the archive may exist in the folder afterwards.
    if (pf::FileUtil::exists(destination)) {
        pf::FileUtil::remove(destination);
    }
    pf::FileUtil::remove(archive);
    if (::rmdir(folder.root.c_str()) != 0) {
        std::abort();
    }
    ::mkdir(folder.root.c_str(), 0700);
    return 0;
}
