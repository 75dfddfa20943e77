#pragma once

// A paged list model as the client hub uses it. Called on the main thread.
class ZRListModelInterface {
public:
    virtual ~ZRListModelInterface() = default;

    // Asks the server for the first page.
    virtual void loadFirstPage() = 0;
    // Forgets a pending request and empties the record list.
    virtual void clearAllData() = 0;
};
