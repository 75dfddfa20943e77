/*
 * Gathers helpers for transfers: file names and sizes, image files, the current time and the
 * user's id. Both image writers encode in memory and hand the bytes to writeData, so an image that
 * cannot be encoded leaves the path untouched.
 */
#include "media/transfer/ZRTransferFiles.h"

#include "platform/base/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "widgets/util/ZRSignedInUserIdInterface.h"

#include <cmath>
#include <sys/stat.h>

namespace {

// Empty data counts as a failure, so a returned length is never 0.
std::optional<std::uint64_t> writeData(const std::shared_ptr<pf::Data>& data, const std::string& path) {
    if (!data || data->length() == 0) return std::nullopt;
    if (!pf::FileUtil::writeFileAtomically(path, data->view())) return std::nullopt;
    return data->length();
}

} // namespace

std::uint32_t ZRTransferFiles::signedInUserId() {
    auto source = ZRSignedInUserIdInterface::shared();
    // 0 also stands for no registered source.
    return source ? source->signedInUserId() : 0;
}

std::string ZRTransferFiles::pathExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot starts a hidden name, not an extension: ".profile" has none, while
    // "a/b.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return std::string();
    return name.substr(dot + 1);
}

std::string ZRTransferFiles::deletingPathExtension(const std::string& name) {
    const std::string extension = pathExtension(name);
    // A trailing dot is removed although the extension is empty: "clip." keeps 5 - 0 - 1 = 4
    // characters, "clip".
    if (extension.empty() && (name.empty() || name.back() != '.')) return name;
    return name.substr(0, name.size() - extension.size() - 1);
}

std::uint64_t ZRTransferFiles::fileSize(const std::string& path) {
    struct stat attributes {};
    // A missing path, a directory and an empty file all give 0.
    if (::stat(path.c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode)) return 0;
    return static_cast<std::uint64_t>(attributes.st_size);
}

double ZRTransferFiles::currentUnixTime() {
    const double now = pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
    // Rounded to whole microseconds: 1.2345678 becomes 1.234568.
    return std::round(now * 1e6) / 1e6;
}

std::optional<std::uint64_t> ZRTransferFiles::writeJPEG(const pf::UIImageRef& image, const std::string& path,
                                                        double quality) {
    if (!image) return std::nullopt;
    return writeData(pf::UIImageJPEGRepresentation(image, quality), path);
}

std::optional<std::uint64_t> ZRTransferFiles::writePNG(const pf::UIImageRef& image, const std::string& path) {
    if (!image) return std::nullopt;
    return writeData(pf::UIImagePNGRepresentation(image), path);
}
