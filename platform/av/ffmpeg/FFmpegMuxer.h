#pragma once
#include <memory>
#include <string>

#include "platform/av/core/MediaBackend.h"

namespace pf {

std::unique_ptr<MediaMuxer> createFFmpegMuxer(const std::string& path, const std::string& fileType, std::string* error);

} // namespace pf
