/*
 * Packs the installed flag, the file list and the folder into one shared object, moving the list
 * and folder in.
 */
#include "sdk/qq/JsUpdateVersionInfo.h"

std::shared_ptr<JsUpdateVersionInfo> JsUpdateVersionInfo::initWithData(bool isUpdated, std::vector<std::string> files,
                                                                       std::string folder) {
    auto info = std::make_shared<JsUpdateVersionInfo>();
    info->mIsUpdated = isUpdated;
    info->mFiles = std::move(files);
    info->mFolder = std::move(folder);
    return info;
}
