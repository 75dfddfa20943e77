#include "platform/av/core/library/ALAsset.h"

#include <cstdio>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/net/URL.h"

namespace pf {

std::shared_ptr<URL> ALAssetRepresentation::url() const {
    return URL::create(PhotoLibraryStore::urlOf(mAsset));
}

long long ALAssetRepresentation::size() const {
    FILE* f = std::fopen(path().c_str(), "rb");
    if (f == nullptr) {
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    long long n = std::ftell(f);
    std::fclose(f);
    return n;
}

size_t ALAssetRepresentation::getBytes(uint8_t* buffer, long long offset, size_t length,
                                       std::shared_ptr<Error>* error) const {
    FILE* f = std::fopen(path().c_str(), "rb");
    size_t n = 0;
    if (f != nullptr && offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0) {
        n = std::fread(buffer, 1, length, f);
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    if (n == 0 && length > 0 && error != nullptr) {
        *error = Error::createWithDescription(ALErrorDomain, ALAssetsLibraryUnknownError, "No bytes at the offset.");
    }
    return n;
}

Id ALAsset::valueForProperty(const std::string& property) const {
    if (property == ALAssetPropertyType) {
        return str(mAsset.kind == "video" ? ALAssetTypeVideo : ALAssetTypePhoto);
    }
    if (property == ALAssetPropertyDuration) {
        return mAsset.kind == "video" ? num(mAsset.duration) : nullptr;
    }
    if (property == ALAssetPropertyAssetURL) {
        return str(PhotoLibraryStore::urlOf(mAsset));
    }
    return nullptr;
}

std::shared_ptr<ALAssetRepresentation> ALAsset::defaultRepresentation() const {
    return std::make_shared<ALAssetRepresentation>(mAsset);
}

} // namespace pf
