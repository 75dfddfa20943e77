#pragma once

#include <string>

// What the share menu views tell their screen: the cancel button, and the platform of a tapped entry.
class VDSocialShareMenuViewDelegate {
public:
    virtual ~VDSocialShareMenuViewDelegate() = default;
    virtual void shareMenuDidCancel() = 0;
    virtual void selectPlatformWithShareType(const std::string& platform) = 0;
};
