#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace pf {

class Thread;

// Records every notification whose name is in a list (all names when the list is empty), with the thread it was
// posted on. Thread-safe. Stops recording when it goes away.
class NotificationRecorder {
public:
    struct Record {
        std::string name;
        Id object;
        std::shared_ptr<Dictionary> userInfo;
        std::shared_ptr<Thread> thread;
        bool onMainThread = false;
    };

    explicit NotificationRecorder(std::vector<std::string> names,
                                  NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    std::vector<Record> records() const;
    std::vector<std::string> names() const;
    std::size_t count() const;
    std::size_t count(const std::string& name) const;
    // The last record of that name (nullptr when none).
    std::shared_ptr<Record> last(const std::string& name) const;
    void clear();

private:
    NotificationCenter& mCenter;
    std::vector<std::string> mNames;
    std::vector<ObserverToken> mTokens;
    mutable std::mutex mMutex;
    std::vector<Record> mRecords;
};

} // namespace pf
