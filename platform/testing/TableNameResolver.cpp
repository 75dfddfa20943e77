/*
 * Answers host lookups from an in-memory table. Each lookup is logged, then answered at once on
 * the calling thread or, while holding is on, queued until release(), which uses the table as it
 * stands then. One mutex guards all this state, and callbacks run with it unlocked.
 */
#include "platform/testing/TableNameResolver.h"

#include "platform/foundation/AsciiText.h"

#include <sys/socket.h>

namespace pf {

TableNameResolver::TableNameResolver(std::map<std::string, std::vector<std::string>> table) {
    // Of keys that differ only in case, the last in map order wins: "localhost" replaces
    // "LOCALHOST".
    for (auto& [host, addresses] : table)
        mTable[asciiLowercase(host)] = std::move(addresses);
}

void TableNameResolver::add(const std::string& host, std::vector<std::string> addresses) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTable[asciiLowercase(host)] = std::move(addresses);
}

void TableNameResolver::setHolding(bool holding) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Turning holding off leaves queued lookups unanswered until release().
    mHolding = holding;
}

void TableNameResolver::release() {
    std::vector<Held> held;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Emptying the queue first lets the answers run unlocked; answerFor() takes the same
        // non-recursive mutex.
        held.swap(mHeld);
    }
    for (auto& h : held)
        h.answer(answerFor(h.host, h.ipv4Only));
}

std::vector<std::string> TableNameResolver::answerFor(const std::string& host, bool ipv4Only) const {
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = mTable.find(asciiLowercase(host));
    if (found == mTable.end()) return {};
    std::vector<std::string> out;
    for (const auto& address : found->second) {
        auto numeric = numericAddress(address, 1);
        if (numeric && (!ipv4Only || numeric->family() == AF_INET)) out.push_back(address);
    }
    return out;
}

void TableNameResolver::lookup(const std::string& host, bool ipv4Only, Answer answer) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLookups.push_back(host);
        if (mHolding) {
            mHeld.push_back({host, ipv4Only, std::move(answer)});
            return;
        }
    }
    answer(answerFor(host, ipv4Only));
}

std::vector<std::string> TableNameResolver::lookups() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLookups;
}

LoopbackOnlyNames::LoopbackOnlyNames()
    : mResolver(std::make_shared<TableNameResolver>(
          std::map<std::string, std::vector<std::string>>{{"localhost", {"127.0.0.1", "::1"}}})),
      mPrevious(NameResolver::shared()) {
    NameResolver::setShared(mResolver);
}

LoopbackOnlyNames::~LoopbackOnlyNames() {
    NameResolver::setShared(mPrevious);
}

} // namespace pf
