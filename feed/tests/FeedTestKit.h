#pragma once

// What the feed's tests share: a share module that records each share and answers as the test scripts it, and the
// screens the cells open further up, recorded as one line each and made as stand-ins.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "feed/lists/KMFeedScreens.h"
#include "media/transfer/ZRShareInterface.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/foundation/FileUtil.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace feedtest {

// The folder of the feed's goldens.
inline std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/feed/tests/goldens";
}

// A share module that records every share (platform and content) and answers at once as scripted: a result (the
// default), a cancel, a failure with a code and a message, or nothing (the listeners are kept for answer()).
// Registered with ZRShareInterface::setShared while it lives.
class RecordingShare : public ZRShareInterface, public std::enable_shared_from_this<RecordingShare> {
public:
    enum class Answer { Result, Cancel, Failure, Later };

    struct Share {
        std::string platform;
        ZRShareContent content;
        int supportedInterfaceOrientations = 0;
        bool isStatusBarHidden = true;
    };

    static std::shared_ptr<RecordingShare> install() {
        auto share = std::make_shared<RecordingShare>();
        ZRShareInterface::setShared(share);
        return share;
    }
    ~RecordingShare() override = default;

    // The next shares answer so.
    void answerWithResult() { answer_ = Answer::Result; }
    void answerWithCancel() { answer_ = Answer::Cancel; }
    void answerWithFailure(int code, std::string message) {
        answer_ = Answer::Failure;
        code_ = code;
        message_ = std::move(message);
    }
    void answerLater() { answer_ = Answer::Later; }

    // Answers the last share held back.
    void answer(Answer answer, int code = -1, const std::string& message = "share failed") {
        auto cancel = std::move(pendingCancel_);
        auto failure = std::move(pendingFailure_);
        auto result = std::move(pendingResult_);
        pendingCancel_ = nullptr;
        pendingFailure_ = nullptr;
        pendingResult_ = nullptr;
        tell(answer, code, message, cancel, failure, result);
    }

    void shareToCommunitiesWithPlatforms(const std::vector<std::string>& platforms, const ZRShareContent& content,
                                         CancelListener onCancel, FailureListener onFailure,
                                         ResultListener onResult) override {
        for (const auto& platform : platforms) {
            shares.push_back({platform, content, 0, false});
        }
        respond(std::move(onCancel), std::move(onFailure), std::move(onResult));
    }

    void shareWithPlatform(const std::string& platform, const ZRShareContent& content,
                           int supportedInterfaceOrientations, bool isStatusBarHidden, CancelListener onCancel,
                           FailureListener onFailure, ResultListener onResult) override {
        shares.push_back({platform, content, supportedInterfaceOrientations, isStatusBarHidden});
        respond(std::move(onCancel), std::move(onFailure), std::move(onResult));
    }

    std::vector<Share> shares;

private:
    void respond(CancelListener onCancel, FailureListener onFailure, ResultListener onResult) {
        if (answer_ == Answer::Later) {
            pendingCancel_ = std::move(onCancel);
            pendingFailure_ = std::move(onFailure);
            pendingResult_ = std::move(onResult);
            return;
        }
        tell(answer_, code_, message_, onCancel, onFailure, onResult);
    }
    static void tell(Answer answer, int code, const std::string& message, const CancelListener& onCancel,
                     const FailureListener& onFailure, const ResultListener& onResult) {
        switch (answer) {
        case Answer::Result:
            if (onResult) {
                onResult();
            }
            break;
        case Answer::Cancel:
            if (onCancel) {
                onCancel();
            }
            break;
        case Answer::Failure:
            if (onFailure) {
                onFailure(code, message);
            }
            break;
        case Answer::Later:
            break;
        }
    }

    Answer answer_ = Answer::Result;
    int code_ = -1;
    std::string message_ = "share failed";
    CancelListener pendingCancel_;
    FailureListener pendingFailure_;
    ResultListener pendingResult_;
};

// A picture of the size (in points, scale 2): a green ground with a sand-coloured block in its middle.
inline std::shared_ptr<const pf::UIImage> samplePicture(pf::CGFloat width, pf::CGFloat height) {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, height), true, 2);
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.2, 0.45, 0.35, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, width, height));
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.85, 0.7, 0.3, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(),
                          pf::CGRectMake(width / 4, height / 4, width / 2, height / 2));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// Removes the registered share module when the test ends.
struct ShareRegistration {
    std::shared_ptr<RecordingShare> share = RecordingShare::install();
    ~ShareRegistration() { ZRShareInterface::setShared(nullptr); }
    RecordingShare* operator->() const { return share.get(); }
};

// The screens the cells open, recorded as "comments <user id>/<movie id>", "comments #<movie id>", "praisers
// <movie id>" (with " negative" for the dislikers) and "input" (the placeholder kept in lastPlaceholder); each
// screen is a stand-in named after the screen it stands for. The input box opens only on hosts registered as
// comment screens.
class RecordingFeedScreens : public KMFeedScreens {
public:
    static std::shared_ptr<RecordingFeedScreens> install() {
        auto screens = std::make_shared<RecordingFeedScreens>();
        KMFeedScreens::setShared(screens);
        return screens;
    }

    std::shared_ptr<ZRViewController> makeCommentScreen(const std::shared_ptr<ZRUser>& user,
                                                        const std::shared_ptr<ZRMovie>& movie) override {
        requests.push_back("comments " + std::to_string(user ? user->userId() : 0) + "/" +
                           std::to_string(movie ? movie->movieId() : 0));
        return apptest::StandInScreen::make("CommentListViewController", user);
    }
    std::shared_ptr<ZRViewController> makeCommentScreenForMovieId(std::uint32_t movieId) override {
        requests.push_back("comments #" + std::to_string(movieId));
        return apptest::StandInScreen::make("CommentListViewController");
    }
    std::shared_ptr<ZRViewController> makePraiserList(const std::shared_ptr<ZRMovie>& movie, bool isNegative) override {
        requests.push_back("praisers " + std::to_string(movie ? movie->movieId() : 0) +
                           (isNegative ? " negative" : ""));
        return apptest::StandInScreen::make("PraiserListViewController");
    }
    bool beginCommentInput(ZRViewController& host, const std::string& placeholder) override {
        for (const auto* screen : commentHosts) {
            if (screen == &host) {
                requests.push_back("input");
                lastPlaceholder = placeholder;
                return true;
            }
        }
        return false;
    }

    // Hosts that count as comment screens for beginCommentInput.
    std::vector<const ZRViewController*> commentHosts;
    std::vector<std::string> requests;
    std::string lastPlaceholder;
};

// Removes the registered screens when the test ends.
struct FeedScreensRegistration {
    std::shared_ptr<RecordingFeedScreens> screens = RecordingFeedScreens::install();
    ~FeedScreensRegistration() { KMFeedScreens::setShared(nullptr); }
    RecordingFeedScreens* operator->() const { return screens.get(); }
};

// Queues in the shared transfer manager an upload of a small movie (the test home's n-th), titled, with its cover
// picture when asked and, when given, its movie's progress already reported; null (a failure) when it cannot be made.
inline std::shared_ptr<ZRVideoTransferItem> queueSampleUpload(apptest::ShellScreenFixture& fx, int n,
                                                              const std::string& title, bool withSnapshot = true,
                                                              std::optional<float> progress = std::nullopt) {
    const std::string path = fx.home.tmp() + "/movie" + std::to_string(n) + ".mp4";
    EXPECT_TRUE(pf::FileUtil::writeFileAtomically(path, std::string(4000, 'm')));
    auto item = ZRVideoTransferItem::initPublicWithPath(path);
    EXPECT_NE(item, nullptr);
    if (!item) {
        return nullptr;
    }
    item->setTitle(title);
    if (withSnapshot) {
        item->setSnapshot(samplePicture(88, 88), 1);
    }
    if (progress) {
        item->uploadProgressUpdatedPercent(item->fileName(), *progress);
    }
    EXPECT_TRUE(ZRVideoTransferManager::sharedManager()->addItem(item));
    return item;
}

} // namespace feedtest
