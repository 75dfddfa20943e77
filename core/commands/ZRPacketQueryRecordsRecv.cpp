/*
 * Fills a paged reply from its dictionary, asking the subclass through recordKey() and
 * classForRecord() where the list is and what it holds.
 */
#include "core/commands/ZRPacketQueryRecordsRecv.h"

#include "core/commands/ZRReplyValues.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

bool ZRPacketQueryRecordsRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    const auto& response = responseDictionary();
    const auto pageInfo = ZRReplyValues::dictionaryForKey(response, "pageInfo");
    if (pageInfo) {
        setPageValues(static_cast<std::uint32_t>(pageInfo->longLongForKey("currentPage")),
                      static_cast<std::uint32_t>(pageInfo->longLongForKey("totalPage")),
                      static_cast<std::uint32_t>(pageInfo->longLongForKey("totalCount")));
    }
    const auto list = response ? response->arrayForKey(recordKey()) : nullptr;
    // A page without records is still a valid reply; any page counts read above are kept.
    if (!list || list->empty()) return true;
    // Without page information the list counts as the whole result: 20 entries give page 1 of 1,
    // total 20.
    if (!pageInfo) setPageValues(1, 1, static_cast<std::uint32_t>(list->count()));
    setRecords(ZRReplyValues::recordsForKey(response, recordKey(), classForRecord()));
    return true;
}
