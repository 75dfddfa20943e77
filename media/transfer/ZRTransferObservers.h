#pragma once

#include "core/chat/ZRChatServices.h"

#include <memory>
#include <vector>

// The observers of a transfer item: not retained, each at most once, told in the order in which they were attached.
// An observer detached while the others are being told is not told any more.
class ZRTransferObservers {
public:
    using Method = void (ZRVideoTransferItemDelegate::*)(const std::shared_ptr<ZRVideoTransferItemInterface>&);

    void attach(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer);
    void detach(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer);
    // Calls the method on every observer still alive, with the item as its argument.
    void call(Method method, const std::shared_ptr<ZRVideoTransferItemInterface>& item);
    std::size_t count() const;

private:
    bool contains(const ZRVideoTransferItemDelegate* observer) const;

    // Newest first: walked from the back, the first attached hears first.
    std::vector<std::weak_ptr<ZRVideoTransferItemDelegate>> mObservers;
};
