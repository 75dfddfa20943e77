#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"

// The encounter game: one user near the device, of the chosen gender, found by the server and shown on a card.
// The gender filter is shared with the screen that opened this one. Main thread only.
class ZREncounterUserViewController : public ZRViewController {
public:
    // The gender filter (0 everybody, 1 boys, 2 girls) is read and changed through the shared value.
    static std::shared_ptr<ZREncounterUserViewController> createWithGender(std::shared_ptr<unsigned> gender);
    virtual bool initWithGender(std::shared_ptr<unsigned> gender);

    // Starts a search; callers push the screen first.
    void discover();

    const std::shared_ptr<unsigned>& gender() const { return mGender; }

    const char* className() const override { return "ZREncounterUserViewController"; }

private:
    std::shared_ptr<unsigned> mGender;
};
