#pragma once

#include "platform/net/NameResolver.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pf {

// A resolver for tests: names answer from a fixed table (case-insensitive), everything else is unknown, and no lookup
// leaves the process. While held, lookups are kept unanswered (a resolver that never answers); releasing answers
// them. Safe from any thread.
class TableNameResolver : public NameResolver {
public:
    explicit TableNameResolver(std::map<std::string, std::vector<std::string>> table = {});

    void add(const std::string& host, std::vector<std::string> addresses);
    void setHolding(bool holding);
    // Answers the held lookups from the table.
    void release();

    void lookup(const std::string& host, bool ipv4Only, Answer answer) override;
    // The names asked so far, in order.
    std::vector<std::string> lookups() const;

private:
    std::vector<std::string> answerFor(const std::string& host, bool ipv4Only) const;

    struct Held {
        std::string host;
        bool ipv4Only;
        Answer answer;
    };
    mutable std::mutex mMutex;
    std::map<std::string, std::vector<std::string>> mTable;
    std::vector<std::string> mLookups;
    bool mHolding = false;
    std::vector<Held> mHeld;
};

// Installs a TableNameResolver that knows only "localhost" for as long as it lives, then restores the resolver
// that was in force.
class LoopbackOnlyNames {
public:
    LoopbackOnlyNames();
    ~LoopbackOnlyNames();
    LoopbackOnlyNames(const LoopbackOnlyNames&) = delete;
    LoopbackOnlyNames& operator=(const LoopbackOnlyNames&) = delete;
    TableNameResolver& resolver() const { return *mResolver; }

private:
    std::shared_ptr<TableNameResolver> mResolver;
    std::shared_ptr<NameResolver> mPrevious;
};

} // namespace pf
