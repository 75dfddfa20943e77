#pragma once

#include <string>

#include "codecs/udid/SlotUDIDProvider.h"

// The four copies of the device identifier. The three "SlotUDID" copies share their storage names and so one
// identifier; VDSocialSlotUDID keeps its own. Each copy has its own cache.

// The cloud push SDK's copy.
class SlotUDID : public SlotUDIDOf<SlotUDID> {
public:
    static constexpr SlotUDIDNames names{"SlotUDID", false};
    static std::string _generateFreshSlotUDID() { return provider().generateFresh(); }
};

// The analytics SDK's copy.
class TVStatSlotUDID : public SlotUDIDOf<TVStatSlotUDID> {
public:
    static constexpr SlotUDIDNames names{"SlotUDID", false};
    static std::string _generateFreshSlotUDID() { return provider().generateFresh(); }
};

// The ZTA analytics SDK's copy.
class ZTA4QCSlotUDID : public SlotUDIDOf<ZTA4QCSlotUDID> {
public:
    static constexpr SlotUDIDNames names{"SlotUDID", false};
    static std::string _generateFreshSlotUDID() { return provider().generateFresh(); }
};

// The social SDK's copy, with storage names of its own.
class VDSocialSlotUDID : public SlotUDIDOf<VDSocialSlotUDID> {
public:
    static constexpr SlotUDIDNames names{"VDSocialSlotUDID", true};
    static std::string _generateFreshVDSocialSlotUDID() { return provider().generateFresh(); }
};
