#pragma once

#include <memory>
#include <string>
#include <vector>

// The installed script package as the bridge loads it: its files in load order ("init.js" first) and its folder.
class JsUpdateVersionInfo {
public:
    static std::shared_ptr<JsUpdateVersionInfo> initWithData(bool isUpdated, std::vector<std::string> files,
                                                             std::string folder);

    bool isUpdated() const { return mIsUpdated; }
    const std::vector<std::string>& files() const { return mFiles; }
    const std::string& folder() const { return mFolder; }

private:
    bool mIsUpdated = false;
    std::vector<std::string> mFiles;
    std::string mFolder;
};
