#pragma once

#include <functional>

#include <memory>
#include <mutex>

// The one instance of a chat class: made under a lock on first use; alloc() refuses a second instance while one
// lives. Tests drop the instance to start afresh (a "restart" on the same home).
template <class T> class ChatSingleton {
public:
    static std::shared_ptr<T> shared(const std::function<std::shared_ptr<T>()>& make) {
        std::lock_guard<std::mutex> guard(mutex());
        if (!instance()) instance() = make();
        return instance();
    }
    // Null while the instance exists.
    static std::shared_ptr<T> alloc(const std::function<std::shared_ptr<T>()>& make) {
        std::lock_guard<std::mutex> guard(mutex());
        if (instance()) return nullptr;
        instance() = make();
        return instance();
    }
    static void reset() {
        std::shared_ptr<T> old;
        {
            std::lock_guard<std::mutex> guard(mutex());
            old = std::move(instance());
            instance().reset();
        }
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<T>& instance() {
        static std::shared_ptr<T> i;
        return i;
    }
};
