/*
 * Maps a command id to a pair of functions that build its reply, one from a received dictionary
 * and one from a bare status code. The table is created on first use with the ten built-in
 * commands already in it; later registrations add to it or replace entries. The public calls share
 * one mutex, and a lookup copies the entry out so that the builder runs after the lock is
 * released.
 */
#include "core/packets/ZRPacketRegistry.h"
#include "core/packets/ZRCommand.h"

#include "core/packets/ZRPacketAutoLoginRecv.h"
#include "core/packets/ZRPacketCheckAccountRecv.h"
#include "core/packets/ZRPacketCheckUserRecv.h"
#include "core/packets/ZRPacketCheckVersionRecv.h"
#include "core/packets/ZRPacketErrorConditionRecv.h"
#include "core/packets/ZRPacketLoginRecv.h"
#include "core/packets/ZRPacketLogoutRecv.h"
#include "core/packets/ZRPacketRegisterRecv.h"
#include "core/packets/ZRPacketRetrievePasswordRecv.h"
#include "core/packets/ZRPacketThirdPartyLoginRecv.h"

#include <map>
#include <mutex>

namespace {

struct Entry {
    ZRPacketRegistry::FromDictionary fromDictionary;
    ZRPacketRegistry::WithStatus withStatus;
};

struct Table {
    std::mutex lock;
    std::map<std::uint32_t, Entry> entries;
};

// The lambdas capture nothing, since T alone decides what is built. The status builder drops the
// request, so a built-in local reply depends only on the status.
template <class T> Entry entryFor() {
    return {[](const std::shared_ptr<pf::Dictionary>& dict) -> std::shared_ptr<ZRPacketRecvBase> {
                return ZRPacketRecvBase::createWithDictionary<T>(dict);
            },
            [](std::uint32_t status, const std::shared_ptr<ZRPacketSendBase>&) -> std::shared_ptr<ZRPacketRecvBase> {
                return ZRPacketRecvBase::createWithStatusCode<T>(status);
            }};
}

Table& table() {
    // Initialization of a function-local static runs once even when threads race, so filling the
    // table needs no lock. The table is never deleted and therefore stays usable while other
    // statics are being destroyed.
    static Table* t = [] {
        auto* made = new Table;
        // The commands the session sends itself.
        made->entries[ZRCommand::Login] = entryFor<ZRPacketLoginRecv>();
        made->entries[ZRCommand::Register] = entryFor<ZRPacketRegisterRecv>();
        made->entries[ZRCommand::RetrievePassword] = entryFor<ZRPacketRetrievePasswordRecv>();
        made->entries[ZRCommand::Logout] = entryFor<ZRPacketLogoutRecv>();
        made->entries[ZRCommand::AutoLogin] = entryFor<ZRPacketAutoLoginRecv>();
        made->entries[ZRCommand::CheckVersion] = entryFor<ZRPacketCheckVersionRecv>();
        made->entries[ZRCommand::ThirdPartyLogin] = entryFor<ZRPacketThirdPartyLoginRecv>();
        made->entries[ZRCommand::CheckAccount] = entryFor<ZRPacketCheckAccountRecv>();
        made->entries[ZRCommand::CheckUser] = entryFor<ZRPacketCheckUserRecv>();
        made->entries[ZRCommand::ErrorCondition] = entryFor<ZRPacketErrorConditionRecv>();
        return made;
    }();
    return *t;
}

bool lookup(std::uint32_t command, Entry& out) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(command);
    if (it == t.entries.end()) return false;
    // The copy stays valid if another thread replaces or erases the entry after the lock is gone.
    // It also lets a builder call the registry itself without deadlocking on the non-recursive
    // mutex.
    out = it->second;
    return true;
}

} // namespace

void ZRPacketRegistry::registerReplyClass(std::uint32_t command, FromDictionary fromDictionary, WithStatus withStatus) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // A second registration for a command replaces the first. An empty function is accepted, and
    // the matching reply call then returns null.
    t.entries[command] = Entry{std::move(fromDictionary), std::move(withStatus)};
}

void ZRPacketRegistry::unregisterReplyClass(std::uint32_t command) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.entries.erase(command);
}

bool ZRPacketRegistry::hasReplyClass(std::uint32_t command) {
    Entry entry;
    return lookup(command, entry);
}

std::shared_ptr<ZRPacketRecvBase> ZRPacketRegistry::replyWithDictionary(std::uint32_t command,
                                                                        const std::shared_ptr<pf::Dictionary>& dict) {
    Entry entry;
    // A null dictionary is rejected before the lookup, so that case never takes the lock.
    if (!dict || !lookup(command, entry) || !entry.fromDictionary) return nullptr;
    return entry.fromDictionary(dict);
}

std::shared_ptr<ZRPacketRecvBase>
ZRPacketRegistry::replyWithStatusCode(std::uint32_t command, std::uint32_t status,
                                      const std::shared_ptr<ZRPacketSendBase>& request) {
    Entry entry;
    if (!lookup(command, entry) || !entry.withStatus) return nullptr;
    return entry.withStatus(status, request);
}
