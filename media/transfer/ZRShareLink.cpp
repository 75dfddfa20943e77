/*
 * Builds a video's page address: for movie 7, "id=7" is encoded and the link ends in "#aWQ9Nw".
 */
#include "media/transfer/ZRShareLink.h"

#include "platform/foundation/Bundle.h"
#include "widgets/util/ZRBase64.h"

std::string ZRShareLink::linkForMovieId(std::uint32_t movieId) {
    const std::string id = "id=" + std::to_string(movieId);
    const auto encoded = ZRBase64::stringByWebSafeEncodingBytes(id.data(), id.size(), false);
    return pf::Bundle::main()->infoString(kWebSiteBaseKey) + "/playVideo.html#" + encoded.value_or(std::string());
}
