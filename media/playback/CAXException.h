#pragma once

#include <string>

#include "platform/av/core/AudioTypes.h"

// A failed audio call: what was being done (at most 255 characters are kept) and the status it answered. The audio
// player raises it while it opens a file and builds its queue, and prints it where it catches it.
class CAXException {
public:
    CAXException(const char* operation, pf::OSStatus error);

    // The status as the audio frameworks print it: its four bytes, most significant first, between single quotes when
    // all four are printable characters; otherwise in decimal when it lies between -199999 and 199999; otherwise in
    // hexadecimal ("0x%x").
    static std::string formatError(pf::OSStatus error);

    // Throws a CAXException for the operation when the status is not noErr.
    static void throwIfError(pf::OSStatus error, const char* operation);

    const char* operation() const { return mOperation; }
    pf::OSStatus error() const { return mError; }
    std::string formattedError() const { return formatError(mError); }

    char mOperation[256];
    pf::OSStatus mError;
};
