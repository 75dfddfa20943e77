#pragma once

#include <cstdint>
#include <string>

namespace pf {
class MutableDictionary;
}

// What every event of the ZTA SDK answers: its type and its own JSON keys.
class ZTA4QCEventProtocol {
public:
    virtual ~ZTA4QCEventProtocol() = default;
    virtual std::int32_t getType() const = 0;
    virtual void encode(pf::MutableDictionary& dictionary) const = 0;
};

// The base event: session id and time (the current time when made), and the common JSON keys.
class ZTA4QCEvent : public ZTA4QCEventProtocol {
public:
    static constexpr std::int32_t kType = 0;

    ZTA4QCEvent();

    std::int32_t getType() const override { return kType; }
    void encode(pf::MutableDictionary&) const override {}

    // The event as compact JSON text: "ts", "si", "mc", "ui", "ifa", "ifv", "et", "ky", then the class's own
    // keys. Empty when a value of the event cannot be written as JSON.
    std::string toJsonString() const;

    std::uint32_t sid() const { return mSid; }
    void setSid(std::uint32_t sid) { mSid = sid; }
    std::uint32_t ts() const { return mTs; }
    void setTs(std::uint32_t ts) { mTs = ts; }

private:
    std::uint32_t mSid = 0;
    std::uint32_t mTs = 0;
};
