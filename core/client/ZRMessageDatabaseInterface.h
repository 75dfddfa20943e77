#pragma once

// What the client hub needs of the chat message database. Called on the main thread.
class ZRMessageDatabaseInterface {
public:
    virtual ~ZRMessageDatabaseInterface() = default;

    // Closes the signed-in user's chat database.
    virtual void closeDatabase() = 0;
};
