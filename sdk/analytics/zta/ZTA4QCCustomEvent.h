/*
 * Describes a custom event that is filled through its setters before dispatch and read by encode()
 * afterwards. Arguments and key-value pairs are shared, not copied, so a container must not be
 * changed once its event is dispatched.
 */
#pragma once

#include <memory>
#include <string>

#include "sdk/analytics/zta/ZTA4QCEvent.h"

namespace pf {
class Array;
class Dictionary;
} // namespace pf

// A custom event: its id, and its arguments ("ar"), key-value pairs ("kv") and duration in seconds ("du") when
// set.
class ZTA4QCCustomEvent : public ZTA4QCEvent {
public:
    static constexpr std::int32_t kType = 1000;
    std::int32_t getType() const override { return kType; }
    void encode(pf::MutableDictionary& dictionary) const override;

    const std::string& eventID() const { return mEventID; }
    void setEventID(std::string eventID) { mEventID = std::move(eventID); }
    const std::shared_ptr<pf::Array>& args() const { return mArgs; }
    void setArgs(std::shared_ptr<pf::Array> args) { mArgs = std::move(args); }
    const std::shared_ptr<pf::Dictionary>& kvs() const { return mKvs; }
    void setKvs(std::shared_ptr<pf::Dictionary> kvs) { mKvs = std::move(kvs); }
    std::uint32_t duration() const { return mDuration; }
    void setDuration(std::uint32_t duration) { mDuration = duration; }

private:
    std::string mEventID;
    // Null when the event has no arguments; an empty array is still encoded.
    std::shared_ptr<pf::Array> mArgs;
    std::shared_ptr<pf::Dictionary> mKvs;
    // Zero for an event that was not timed.
    std::uint32_t mDuration = 0;
};
