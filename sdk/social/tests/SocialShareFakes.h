/*
 * Stands in for the share components, menus, wait overlays and the QQ and WeChat client classes,
 * recording what the sharing code does with them. Class fakes act as factories: code that looks
 * one up by name gets objects whose calls land in a journal or in public fields. Journals are
 * shared pointers, so a test can read them after the object that wrote them has gone. Result
 * callbacks are stored and not called, which leaves it to the test to finish an operation. The
 * client fakes can also answer an incoming URL through the delegate with a response set
 * beforehand.
 */
#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Data.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/share/VDSocialQQClientLibrary.h"
#include "sdk/social/share/VDSocialShareComponent.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/share/VDSocialShareScreens.h"
#include "sdk/social/share/VDSocialWXClientLibrary.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace socialtest {

// --- Share components: every instance records into the shared journal of its class.

struct ComponentCall {
    // operation is "share", "menu" or "edit", after the method that was called. result is the
    // caller's callback; the operation stays unanswered until a test calls it.
    std::string kind, operation, platform;
    std::shared_ptr<VDSocialShareContent> content;
    VDSocialResult result;
};

// Does no sharing of its own: each entry point adds one record with its kind and platform and
// returns at once.
class FakeShareComponent : public VDSocialShareComponent {
public:
    FakeShareComponent(std::string kind, bool offersEditView, std::shared_ptr<std::vector<ComponentCall>> journal)
        : mKind(std::move(kind)), mEdit(offersEditView), mJournal(std::move(journal)) {}
    void shareWithPlatform(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                           VDSocialResult result) override {
        mJournal->push_back({mKind, "share", platform, content, std::move(result)});
    }
    // The menu itself is not recorded, so a test can see that the call came from a menu but not
    // from which one.
    void shareForShareMenu(const std::shared_ptr<VDSocialShareMenu>&, const std::string& platform,
                           const std::shared_ptr<VDSocialShareContent>& content, VDSocialResult result) override {
        mJournal->push_back({mKind, "menu", platform, content, std::move(result)});
    }
    // Tells callers whether the edit view is offered. The edit method below records regardless, so
    // an "edit" entry in the journal of a component that says false means this answer was not
    // respected.
    bool respondsToShareForEditView() const override { return mEdit; }
    void shareForEditViewWithPlatform(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                                      VDSocialResult result) override {
        mJournal->push_back({mKind, "edit", platform, content, std::move(result)});
    }

private:
    std::string mKind;
    bool mEdit;
    std::shared_ptr<std::vector<ComponentCall>> mJournal;
};

// Every component made here gets the same journal, so entries of several components stand in the
// order of their calls.
class FakeShareComponentClass : public VDSocialShareComponentClass {
public:
    FakeShareComponentClass(std::string kind, bool offersEditView, std::shared_ptr<std::vector<ComponentCall>> journal)
        : mKind(std::move(kind)), mEdit(offersEditView), mJournal(std::move(journal)) {}
    std::shared_ptr<VDSocialShareComponent> newComponent() override {
        // Counts components made, including those that are never asked to share and so leave no
        // trace in the journal.
        ++made;
        return std::make_shared<FakeShareComponent>(mKind, mEdit, mJournal);
    }
    int made = 0;

private:
    std::string mKind;
    bool mEdit;
    std::shared_ptr<std::vector<ComponentCall>> mJournal;
};

// --- Screens.

struct MenuOpened {
    // Which variant the caller asked for. className, in contrast, comes from the fake class that
    // was found, so the two can be checked against each other.
    VDSocialShareMenuVariant variant;
    std::string className;
    std::vector<std::string> entries;
    std::shared_ptr<pf::UIView> targetView;
    // Known only when the menu is shown; the factory fills in false until then.
    bool animated = false;
    VDSocialResult result;
};

// Carries its record along from creation and publishes it in show(), so a menu that is made but
// not shown leaves the journal empty.
class FakeShareMenu : public VDSocialShareMenu {
public:
    FakeShareMenu(std::shared_ptr<std::vector<MenuOpened>> journal, MenuOpened opened)
        : mJournal(std::move(journal)), mOpened(std::move(opened)) {}
    // The completion callback is dropped without being called, so code that waits for it will not
    // go on. The record is copied into the journal, and a second show() would add a second entry.
    void show(bool animated, std::function<void()>) override {
        mOpened.animated = animated;
        mJournal->push_back(mOpened);
    }
    void close(bool, std::function<void()>) override {}
    void changeToViewController(const std::shared_ptr<VDSocialBaseViewController>&) override {}

private:
    std::shared_ptr<std::vector<MenuOpened>> mJournal;
    MenuOpened mOpened;
};

// One instance is registered per menu class name. The name goes into each record, since the
// journal may be shared by several such classes.
class FakeShareMenuClass : public VDSocialShareMenuClass {
public:
    FakeShareMenuClass(std::string name, std::shared_ptr<std::vector<MenuOpened>> journal)
        : mName(std::move(name)), mJournal(std::move(journal)) {}
    std::shared_ptr<VDSocialShareMenu> initWithShareContent(VDSocialShareMenuVariant variant,
                                                            const std::shared_ptr<VDSocialShareContent>&,
                                                            const std::vector<std::string>& platforms,
                                                            const std::shared_ptr<pf::UIView>& targetView,
                                                            VDSocialResult result) override {
        // The share content is not recorded. The platforms are kept exactly as received, so
        // filtering and added entries such as "multi" are visible to the test.
        return std::make_shared<FakeShareMenu>(mJournal,
                                               MenuOpened{variant, mName, platforms, targetView, false, result});
    }

private:
    std::string mName;
    std::shared_ptr<std::vector<MenuOpened>> mJournal;
};

// The wait overlays: each line of the journal is one step ("label 请稍后", "add", "show animated", "hide", ...).
class FakeHUD : public VDSocialWaitHUD {
public:
    // The overlays of one class write into the same journal, so steps of two overlays appear
    // interleaved in the order in which they happened.
    explicit FakeHUD(std::shared_ptr<std::vector<std::string>> journal) : mJournal(std::move(journal)) {}
    void setLabelText(const std::string& text) override { mJournal->push_back("label " + text); }
    void addToWindow() override { mJournal->push_back("add"); }
    // The animated flag becomes part of the text, so showing with and without animation are
    // different journal lines.
    void show(bool animated) override { mJournal->push_back(animated ? "show animated" : "show"); }
    void hide(bool animated) override { mJournal->push_back(animated ? "hide animated" : "hide"); }
    void removeFromSuperview() override { mJournal->push_back("remove"); }

private:
    std::shared_ptr<std::vector<std::string>> mJournal;
};

// Creates its own journal, unlike the component and menu classes, which are handed one. Tests read
// it from this object.
class FakeHUDClass : public VDSocialProgressHUDClass {
public:
    std::shared_ptr<VDSocialWaitHUD> initWithKeyWindow() override { return std::make_shared<FakeHUD>(journal); }
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
};

class FakeBaseViewControllerClass : public VDSocialBaseViewControllerClass {
public:
    // Counts the calls and closes nothing, so closing twice shows as 2.
    void closeAll() override { ++closed; }
    int closed = 0;
};

// --- The QQ classes.

class FakeQQObject : public VDSocialQQApiObject {
public:
    std::string kind; // "image" or "news"
    // One type serves both kinds of object. For "image" the url stays empty, and for "news" data
    // stays null; preview is used by both.
    std::shared_ptr<const pf::Data> data, preview;
    std::string url, title, description;
};

class FakeQQReq : public VDSocialQQBaseReq {
public:
    std::shared_ptr<FakeQQObject> object;
};

// Type and result are fixed at construction. The result is optional so that a response without one
// can be made too.
class FakeQQResp : public VDSocialQQBaseResp {
public:
    FakeQQResp(int t, std::optional<std::string> r) : mType(t), mResult(std::move(r)) {}
    int type() const override { return mType; }
    std::optional<std::string> result() const override { return mResult; }

private:
    int mType;
    std::optional<std::string> mResult;
};

class FakeQQImageObjectClass : public VDSocialQQApiImageObjectClass {
public:
    // Keeps the same data pointers that were passed in, so a test can compare them by identity.
    std::shared_ptr<VDSocialQQApiObject> objectWithData(const std::shared_ptr<const pf::Data>& data,
                                                        const std::shared_ptr<const pf::Data>& preview,
                                                        const std::string& title,
                                                        const std::string& description) override {
        auto object = std::make_shared<FakeQQObject>();
        object->kind = "image";
        object->data = data;
        object->preview = preview;
        object->title = title;
        object->description = description;
        return object;
    }
};

class FakeQQNewsObjectClass : public VDSocialQQApiNewsObjectClass {
public:
    std::shared_ptr<VDSocialQQApiObject> objectWithURL(const std::string& url, const std::string& title,
                                                       const std::string& description,
                                                       const std::shared_ptr<const pf::Data>& preview) override {
        auto object = std::make_shared<FakeQQObject>();
        object->kind = "news";
        object->url = url;
        object->title = title;
        object->description = description;
        object->preview = preview;
        return object;
    }
};

class FakeSendMessageToQQReqClass : public VDSocialSendMessageToQQReqClass {
public:
    std::shared_ptr<VDSocialQQBaseReq> reqWithContent(const std::shared_ptr<VDSocialQQApiObject>& content) override {
        auto req = std::make_shared<FakeQQReq>();
        // Content that was not made by the two fake factories above fails the cast and leaves
        // object null; the request is still returned.
        req->object = std::dynamic_pointer_cast<FakeQQObject>(content);
        return req;
    }
};

// Records requests and URLs and answers with values that a test sets beforehand: code for both
// send routes, accepts and answer for URLs.
class FakeQQApiInterfaceClass : public VDSocialQQApiInterfaceClass {
public:
    struct Sent {
        // Tells the two send methods apart, as both write into the same list and return the same
        // code.
        std::string route; // "sendReq" or "SendReqToQZone"
        std::shared_ptr<FakeQQReq> req;
    };
    int sendReq(const std::shared_ptr<VDSocialQQBaseReq>& req) override {
        // A request of another type is recorded as null, so the number of sends stays right even
        // then.
        sent.push_back({"sendReq", std::dynamic_pointer_cast<FakeQQReq>(req)});
        return code;
    }
    int SendReqToQZone(const std::shared_ptr<VDSocialQQBaseReq>& req) override {
        sent.push_back({"SendReqToQZone", std::dynamic_pointer_cast<FakeQQReq>(req)});
        return code;
    }
    // Answers with the queued response through the delegate, as the QQ client's return does.
    bool handleOpenURL(const std::string& url, std::weak_ptr<QQApiInterfaceDelegate> delegate) override {
        handled.push_back(url);
        // The delegate is held weakly, so one that is already gone gets no answer. The URL is
        // recorded and accepts returned all the same, whether or not a response was delivered.
        if (auto d = delegate.lock(); d && answer) {
            d->onResp(answer);
        }
        return accepts;
    }
    int code = 0;
    bool accepts = true;
    std::shared_ptr<VDSocialQQBaseResp> answer;
    std::vector<Sent> sent;
    std::vector<std::string> handled;
};

// The two answers differ: code that asks only whether QQ is installed goes on, while code that
// also asks for API support does not.
class FakeQQApiClass : public VDSocialQQApiClass {
public:
    bool isQQInstalled() override { return true; }
    bool isQQSupportApi() override { return false; }
};

// --- The WeChat classes.

class FakeWXWebpage : public VDSocialWXWebpageObject {
public:
    void setWebpageUrl(const std::string& u) override { url = u; }
    std::string url;
};
// Of the same shape as the emoticon below but a type of its own, so a test can find out by a cast
// which one was attached to a message.
class FakeWXImage : public VDSocialWXImageObject {
public:
    void setImageData(const std::shared_ptr<const pf::Data>& d) override { data = d; }
    std::shared_ptr<const pf::Data> data;
};
class FakeWXEmoticon : public VDSocialWXEmoticonObject {
public:
    void setEmoticonData(const std::shared_ptr<const pf::Data>& d) override { data = d; }
    std::shared_ptr<const pf::Data> data;
};

// Holds what was set, without checks or size limits. The text is kept in desc, because
// description() is already taken by the getter.
class FakeWXMessage : public VDSocialWXMediaMessage {
public:
    void setTitle(const std::string& t) override { title = t; }
    void setDescription(const std::string& d) override { desc = d; }
    std::string description() const override { return desc; }
    // Kept under the base type, so a test has to cast it to the webpage, image or emoticon fake
    // before reading its contents.
    void setMediaObject(const std::shared_ptr<VDSocialWXMediaObject>& o) override { media = o; }
    void setThumbData(const std::shared_ptr<const pf::Data>& d) override { thumbData = d; }
    void setThumbImage(const std::shared_ptr<const pf::UIImage>& i) override { thumbImage = i; }
    std::string title, desc;
    std::shared_ptr<VDSocialWXMediaObject> media;
    // Data and image thumbnails are kept apart, so a test can see which of the two setters was
    // used.
    std::shared_ptr<const pf::Data> thumbData;
    std::shared_ptr<const pf::UIImage> thumbImage;
};

class FakeWXReq : public VDSocialSendMessageToWXReq {
public:
    void setBText(bool t) override { bText = t; }
    void setMessage(const std::shared_ptr<VDSocialWXMediaMessage>& m) override {
        // A message of another type turns into null here. The fake message factory returns the
        // matching type, so its messages come through.
        message = std::dynamic_pointer_cast<FakeWXMessage>(m);
    }
    void setText(const std::string& t) override { text = t; }
    void setScene(int s) override { scene = s; }
    bool bText = false;
    std::shared_ptr<FakeWXMessage> message;
    std::string text;
    // Starts at -1 so that a request whose scene was not set can be told from one set to 0.
    int scene = -1;
};

class FakeWXResp : public VDSocialSendMessageToWXResp {
public:
    explicit FakeWXResp(int code) : mCode(code) {}
    int errCode() const override { return mCode; }

private:
    int mCode;
};

// A response that is not a FakeWXResp, for the case where the delegate receives something other
// than the answer to a sent message.
class FakeWXOtherResp : public VDSocialWXBaseResp {};

// The WeChat counterpart of the QQ interface fake. Registering and sending succeed every time;
// only the answer to a URL can be changed.
class FakeWXApiClass : public VDSocialWXApiClass {
public:
    bool registerApp(const std::string& appId) override {
        // Recorded before any judgement on the id, so an empty one would show up here if the
        // caller let it through.
        registered.push_back(appId);
        return true;
    }
    bool isWXAppInstalled() override { return true; }
    bool isWXAppSupportApi() override { return true; }
    bool sendReq(const std::shared_ptr<VDSocialWXBaseReq>& req) override {
        sent.push_back(std::dynamic_pointer_cast<FakeWXReq>(req));
        return true;
    }
    bool handleOpenURL(const std::string& url, std::weak_ptr<WXApiDelegate> delegate) override {
        handled.push_back(url);
        // Both a living delegate and a prepared response are needed for an answer. With answer
        // left null the call merely records the URL and returns accepts.
        if (auto d = delegate.lock(); d && answer) {
            d->onResp(answer);
        }
        return accepts;
    }
    bool accepts = true;
    std::shared_ptr<VDSocialWXBaseResp> answer;
    std::vector<std::string> registered;
    std::vector<std::shared_ptr<FakeWXReq>> sent;
    std::vector<std::string> handled;
};

// This factory and the four after it return a new object on each call, so settings made for one
// message or request do not leak into the next.
class FakeWXMessageClass : public VDSocialWXMediaMessageClass {
public:
    std::shared_ptr<VDSocialWXMediaMessage> message() override { return std::make_shared<FakeWXMessage>(); }
};
class FakeWXWebpageClass : public VDSocialWXWebpageObjectClass {
public:
    std::shared_ptr<VDSocialWXWebpageObject> object() override { return std::make_shared<FakeWXWebpage>(); }
};
class FakeWXImageClass : public VDSocialWXImageObjectClass {
public:
    std::shared_ptr<VDSocialWXImageObject> object() override { return std::make_shared<FakeWXImage>(); }
};
class FakeWXEmoticonClass : public VDSocialWXEmoticonObjectClass {
public:
    std::shared_ptr<VDSocialWXEmoticonObject> object() override { return std::make_shared<FakeWXEmoticon>(); }
};
class FakeWXReqClass : public VDSocialSendMessageToWXReqClass {
public:
    std::shared_ptr<VDSocialSendMessageToWXReq> newRequest() override { return std::make_shared<FakeWXReq>(); }
};
class FakeWXRespClass : public VDSocialSendMessageToWXRespClass {
public:
    // Does the class check with a dynamic cast: true for a FakeWXResp, false for a
    // FakeWXOtherResp.
    bool isKindOfClass(const VDSocialWXBaseResp& resp) override {
        return dynamic_cast<const FakeWXResp*>(&resp) != nullptr;
    }
};

} // namespace socialtest
