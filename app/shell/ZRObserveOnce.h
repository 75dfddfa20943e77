#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIViewController.h"

// Observes the named notification on the default centre for a screen, once: an observation of that name the
// screen already has is replaced, so one post is handled once. The handler, a method of the screen taking the
// notification or its object, runs while the screen lives. Main thread only.
template <class T, class Handler> void ZRObserveOnce(T& screen, const char* name, Handler T::*handler) {
    std::weak_ptr<const void> observer = screen.selfRef();
    std::weak_ptr<T> weak = std::static_pointer_cast<T>(screen.selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, name);
    center.addObserver(observer, name, nullptr, [weak, handler](const pf::Notification& notification) {
        if (auto me = weak.lock()) {
            if constexpr (std::is_invocable_v<Handler T::*, T&, const pf::Notification&>) {
                std::invoke(handler, *me, notification);
            } else {
                std::invoke(handler, *me, notification.object());
            }
        }
    });
}
