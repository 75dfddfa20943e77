#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "sdk/social/core/VDSocialResult.h"

#include <memory>
#include <string>

class VDSocialShareContent;
class VDSocialShareMenu;

// A share component: shares content to the platforms of one kind (its class is registered under
// "VDSocialShareComponent_" + the kind). Components lie outside the kit; each is made for one call and reports once
// through the block: 0 on success, 2 when the user cancelled, 1 with a VDSocialError otherwise.
class VDSocialShareComponent {
public:
    virtual ~VDSocialShareComponent() = default;
    // shareWithPlatform:content:result:
    virtual void shareWithPlatform(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                                   VDSocialResult result) = 0;
    // shareForShareMenu:platform:content:result:, from a share menu's entry.
    virtual void shareForShareMenu(const std::shared_ptr<VDSocialShareMenu>& menu, const std::string& platform,
                                   const std::shared_ptr<VDSocialShareContent>& content, VDSocialResult result) = 0;
    // Whether the component offers shareForEditViewWithPlatform:content:result:.
    virtual bool respondsToShareForEditView() const { return false; }
    virtual void shareForEditViewWithPlatform(const std::string&, const std::shared_ptr<VDSocialShareContent>&,
                                              VDSocialResult) {}
};

// The component class of a kind, as registered by name.
class VDSocialShareComponentClass : public pf::ClassObject {
public:
    static constexpr const char* kClassNamePrefix = "VDSocialShareComponent_";
    // alloc + init; nullptr when none can be made.
    virtual std::shared_ptr<VDSocialShareComponent> newComponent() = 0;
};
