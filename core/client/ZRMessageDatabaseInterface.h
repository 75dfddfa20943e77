#pragma once

#include <cstdint>

// What the client hub and the signed-in user need of the chat message database. Called on the main thread.
class ZRMessageDatabaseInterface {
public:
    virtual ~ZRMessageDatabaseInterface() = default;

    // Closes the signed-in user's chat database.
    virtual void closeDatabase() = 0;
    // Opens (creating when needed) the signed-in user's chat database.
    virtual void setupDatabase() {}
    // Recomputes the unread count of the main chat list and answers it.
    virtual std::uint32_t updateUnreadMsgCount() { return 0; }
    // The unread count of the strangers' ("find") chat list.
    virtual std::uint32_t findUnreadMsgCount() { return 0; }
};
