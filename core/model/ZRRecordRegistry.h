#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The live records of one kind by their id (users by user id, videos by video id), held weakly: every list, cell
// and screen may hold a record of its own for the same user or video, and the registry lets a change made through
// one of them reach the others. Records are registered on the main thread once they reach it; the lock only guards
// the table. Stamps order what the records know: a value read from a reply or set by an action gets the next stamp,
// and the newest stamp of a group of values wins when records of the same id meet.
template <class Record> class ZRRecordRegistry {
public:
    static ZRRecordRegistry& shared() {
        static ZRRecordRegistry registry;
        return registry;
    }

    // Adds the record under the id (once); drops entries of the id that have gone.
    void add(std::uint32_t id, const std::shared_ptr<Record>& record) {
        if (id == 0 || !record) return;
        std::lock_guard<std::mutex> hold(mLock);
        auto& entries = mById[id];
        bool present = false;
        std::erase_if(entries, [&](const std::weak_ptr<Record>& entry) {
            auto live = entry.lock();
            if (live == record) present = true;
            return !live;
        });
        if (!present) entries.push_back(record);
        if (++mAddsSinceSweep >= kSweepEvery) sweep();
    }

    // The live records registered under the id that still carry it (idOf), but for the one given.
    template <class IdOf>
    std::vector<std::shared_ptr<Record>> recordsWithId(std::uint32_t id, const Record* except, IdOf idOf) {
        std::vector<std::shared_ptr<Record>> found;
        if (id == 0) return found;
        std::lock_guard<std::mutex> hold(mLock);
        auto it = mById.find(id);
        if (it == mById.end()) return found;
        for (const auto& entry : it->second)
            if (auto live = entry.lock(); live && live.get() != except && idOf(*live) == id) found.push_back(live);
        return found;
    }

    // Forgets every record (a sign-out: the next account's records share nothing with the last one's).
    void clear() {
        std::lock_guard<std::mutex> hold(mLock);
        mById.clear();
        mAddsSinceSweep = 0;
    }

    static std::uint64_t nextStamp() { return ++sStamp; }

private:
    static constexpr unsigned kSweepEvery = 512;

    void sweep() {
        mAddsSinceSweep = 0;
        for (auto it = mById.begin(); it != mById.end();) {
            std::erase_if(it->second, [](const std::weak_ptr<Record>& entry) { return entry.expired(); });
            it = it->second.empty() ? mById.erase(it) : std::next(it);
        }
    }

    std::mutex mLock;
    std::unordered_map<std::uint32_t, std::vector<std::weak_ptr<Record>>> mById;
    unsigned mAddsSinceSweep = 0;
    static inline std::atomic<std::uint64_t> sStamp{0};
};
