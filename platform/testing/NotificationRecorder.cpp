/*
 * Registers one observer per requested name, all feeding one list through the same callback.
 * Posting threads write that list while a test reads it, so both sides take the mutex, and readers
 * get copies that later posts or clear() leave unchanged.
 */
#include "platform/testing/NotificationRecorder.h"

#include "platform/base/Thread.h"

namespace pf {

NotificationRecorder::NotificationRecorder(std::vector<std::string> names, NotificationCenter& center)
    : mCenter(center), mNames(std::move(names)) {
    std::vector<std::string> filters = mNames;
    // With no names the loop below would register nothing, so one empty filter stands for every
    // name.
    if (filters.empty()) filters.push_back(std::string());
    for (const auto& name : filters) {
        mTokens.push_back(mCenter.addObserverForName(name, nullptr, nullptr, [this](const Notification& n) {
            // Built before locking, so only the append holds the mutex; the thread is read here,
            // inside the callback.
            Record record{n.name(), n.object(), n.userInfo(), Thread::current(), Thread::isMainThread()};
            std::lock_guard<std::mutex> guard(mMutex);
            mRecords.push_back(std::move(record));
        }));
    }
}

NotificationRecorder::~NotificationRecorder() {
    for (auto token : mTokens)
        mCenter.removeObserver(token);
}

std::vector<NotificationRecorder::Record> NotificationRecorder::records() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mRecords;
}

std::vector<std::string> NotificationRecorder::names() const {
    std::lock_guard<std::mutex> guard(mMutex);
    std::vector<std::string> result;
    for (const auto& r : mRecords)
        result.push_back(r.name);
    return result;
}

std::size_t NotificationRecorder::count() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mRecords.size();
}

std::size_t NotificationRecorder::count(const std::string& name) const {
    std::lock_guard<std::mutex> guard(mMutex);
    std::size_t n = 0;
    for (const auto& r : mRecords)
        if (r.name == name) ++n;
    return n;
}

std::shared_ptr<NotificationRecorder::Record> NotificationRecorder::last(const std::string& name) const {
    std::lock_guard<std::mutex> guard(mMutex);
    // Searches from the newest back: with records A, B, A, asking for A copies the third.
    for (auto it = mRecords.rbegin(); it != mRecords.rend(); ++it)
        if (it->name == name) return std::make_shared<Record>(*it);
    return nullptr;
}

void NotificationRecorder::clear() {
    std::lock_guard<std::mutex> guard(mMutex);
    mRecords.clear();
}

} // namespace pf
