#pragma once

#include <gtest/gtest.h>

#include "core/client/ZRClient.h"
#include "core/commands/ZRPositionSource.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRRecord.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRRichTextInterface.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A position source whose answers the test gives: at once (when `immediate` holds a coordinate) or later.
struct ScriptedPositionSource : ZRPositionSource {
    ZRCoordinate latest = ZRCoordinate::invalid();
    std::optional<ZRCoordinate> immediate;
    std::vector<CompletionHandler> pending;
    int requests = 0;
    ZRCoordinate latestLocation() override { return latest; }
    void requestWithCompletionHandler(CompletionHandler handler) override {
        ++requests;
        if (immediate) {
            if (handler) handler(*immediate);
        } else if (handler) {
            pending.push_back(std::move(handler));
        }
    }
    void answer(ZRCoordinate coordinate) {
        auto handlers = std::move(pending);
        pending.clear();
        for (auto& h : handlers)
            h(coordinate);
    }
};

// Logs the calls of a list model's delegate.
struct ModelLog : KMRecordModelDelegate {
    std::vector<std::string> calls;
    std::function<void()> onCall;
    void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>&) override {
        calls.push_back("states");
        if (onCall) onCall();
    }
    void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>&) override {
        calls.push_back("records");
        if (onCall) onCall();
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }
};

// A rich text whose laid-out height the test gives per text (a missing text lays out 0 high); one line is 20.
struct GivenHeightRichText : ZRRichTextInterface {
    float height = 0;
    float lineHeight = 19;
    float width = 0;
    pf::UIFont font = pf::UIFont::systemFontOfSize(14);
    bool linkPrefix = false;
    int maximumLines = 0;
    void setContrainedWidth(float w) override { width = w; }
    void setFont(const pf::UIFont& f) override { font = f; }
    void setLinkPrefix(bool l) override { linkPrefix = l; }
    void setMaximumLines(int lines) override { maximumLines = lines; }
    void layoutIfNeeded() override {}
    pf::CGSize size() const override { return {width, height}; }
    pf::CGSize minCharSize() const override { return {4, lineHeight}; }
};

struct GivenHeights {
    std::map<std::string, float> heights;
    std::vector<std::shared_ptr<GivenHeightRichText>> made;
    void install() {
        ZRCoreServices::setRichTextFactory([this](const std::string& text) {
            auto rich = std::make_shared<GivenHeightRichText>();
            auto it = heights.find(text);
            rich->height = it == heights.end() ? 0 : it->second;
            made.push_back(rich);
            return rich;
        });
    }
};

// The hub the records see as "the client": made for the test, with the full data model registered.
struct ModelScope {
    std::shared_ptr<ZRClient> client;
    explicit ModelScope(std::shared_ptr<ZRClient> c = nullptr) : client(std::move(c)) {
        ZRCoreServices::setClientProvider([this] { return client; });
    }
    // The provider reads this scope: it goes with it (a test may end one scope and open another).
    ~ModelScope() { ZRCoreServices::setClientProvider(nullptr); }
    ModelScope(const ModelScope&) = delete;
    ModelScope& operator=(const ModelScope&) = delete;
};

#include "core/model/ZRClientUser.h"
#include "core/model/ZRModelRegistration.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"

// A hub restored from a stored sign-in of user `userId` ("Me"), its current user a ZRClientUser. The user's storage
// is set up on the next turn of the main run loop.
inline std::shared_ptr<ZRClient> signedInClient(std::uint32_t userId) {
    ZRModelRegistration::registerModel();
    EXPECT_TRUE(pf::PropertyList::writeToFile(pf::dict({{"KMAccount", pf::str("13800000000")},
                                                        {"KMPassword", pf::str("E10ADC3949BA59ABBE56E057F20F883E")},
                                                        {"userId", pf::num(userId)},
                                                        {"petName", pf::str("Me")}}),
                                              ZRClient::authorizationFilePath()));
    auto client = ZRClient::create();
    client->loadAuthorizationInfo();
    return client;
}
