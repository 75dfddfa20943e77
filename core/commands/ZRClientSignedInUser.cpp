/*
 * Adapts the client hub's current user to the interface that server replies use to update the
 * signed-in user. Installing it publishes an id source and a provider, both of which ask the hub
 * afresh on every call. Writes become key-value dictionaries that the user record decodes itself.
 */
#include "core/commands/ZRClientSignedInUser.h"

#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "widgets/util/ZRSignedInUserIdInterface.h"

namespace {

// Wraps the value in a one-key dictionary, so a single count takes the same decoding path as a
// full server record.
void setNumber(ZRClientUserInterface& user, const char* key, std::int64_t value) {
    user.updateValuesFromDictionary(pf::Dictionary::create({{key, pf::Number::numberWithLongLong(value)}}));
}

// The id object keys are bound to: the hub's current user, 0 when there is none.
class ClientUserId : public ZRSignedInUserIdInterface {
public:
    std::uint32_t signedInUserId() const override {
        const auto& user = ZRClient::sharedClient()->currentUser();
        return user ? user->userId() : 0;
    }
};

} // namespace

void ZRClientSignedInUser::install() {
    ZRSignedInUserIdInterface::setShared(std::make_shared<ClientUserId>());
    // Builds a new adapter per lookup, or null when nobody is signed in. An adapter kept across a
    // change of user still writes to the old one.
    ZRCoreServices::setSignedInUserProvider([]() -> std::shared_ptr<ZRSignedInUserInterface> {
        auto client = ZRClient::sharedClient();
        auto user = client->currentUser();
        if (!user) return nullptr;
        return std::make_shared<ZRClientSignedInUser>(client, user);
    });
}

bool ZRClientSignedInUser::isAuthorized() const {
    return mUser->isAuthorized();
}

void ZRClientSignedInUser::setFollowCount(std::int64_t count) {
    setNumber(*mUser, "attentions", count);
}

void ZRClientSignedInUser::setFansCount(std::int64_t count) {
    setNumber(*mUser, "fans", count);
}

void ZRClientSignedInUser::updateValuesFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    mUser->updateValuesFromDictionary(dictionary);
}

void ZRClientSignedInUser::increaseNoticeCountBy(std::uint32_t count) {
    // The full user record keeps the count itself and leaves it while the notice screens are shown.
    if (auto full = std::dynamic_pointer_cast<ZRClientUser>(mUser)) {
        if (!full->ignoreNoticeCount()) full->setNoticeCount(full->noticeCount() + count);
        // Saves even when the count was left alone.
        if (mClient) mClient->save();
        return;
    }
    // Without an info dictionary counting starts at 0; a stored 4 plus 3 writes 7.
    const auto info = mUser->infoDictionary();
    const std::int64_t current = info ? info->longLongForKey("noticeCount") : 0;
    setNumber(*mUser, "noticeCount", current + count);
    if (mClient) mClient->save();
}
