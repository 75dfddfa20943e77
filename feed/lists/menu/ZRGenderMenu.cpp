/*
 * Fills the shared popup menu with three gender rows and hands the tapped row's number to the
 * caller's function.
 */
#include "feed/lists/menu/ZRGenderMenu.h"

#include <string>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIView.h"
#include "widgets/controls/ZRPopupMenu.h"

void ZRPresentGenderMenu(pf::UIView& from, unsigned selected, std::weak_ptr<const void> owner,
                         std::function<void(unsigned gender)> choose) {
    auto menu = ZRPopupMenu::sharedPopupMenu();
    struct Entry {
        const char* picture;
        const char* title;
    };
    // The order sets the filter numbers, since a row's position is both the value passed to the
    // function and the index marked as selected.
    static constexpr Entry kEntries[] = {{"all", "ALL"}, {"boy", "BOY"}, {"girl", "GIRL"}};
    // One copy of the caller's function serves all three rows.
    auto shared = std::make_shared<std::function<void(unsigned)>>(std::move(choose));
    unsigned gender = 0;
    for (const Entry& entry : kEntries) {
        const std::string base = std::string("nearby/sex_bigicon_") + entry.picture;
        menu->addMenuItem(pf::UIImage::imageNamed(base + "_1.png"), pf::UIImage::imageNamed(base + "_2.png"),
                          pf::localizedString(entry.title), owner, [owner, shared, gender](const pf::Id&) {
                              if (owner.lock() && *shared) {
                                  (*shared)(gender);
                              }
                          });
        ++gender;
    }
    menu->setSelectedIndex(selected);
    menu->presentMenuFromRect(from.bounds(), &from);
}
