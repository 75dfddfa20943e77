/*
 * Loads the recent contacts from a property list into user objects and writes them back as
 * dictionaries. The shared model reads the file once, on first use, so the library path must be
 * set before that; saving works out the path afresh.
 */
#include "core/settings/ZRRecentContactsModel.h"

#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"

std::shared_ptr<ZRRecentContactsModel> ZRRecentContactsModel::sharedModel() {
    // The pointer is allocated and never deleted, so the model stays usable while the program's
    // static objects are destroyed.
    static auto* shared = new std::shared_ptr<ZRRecentContactsModel>(init());
    return *shared;
}

std::string ZRRecentContactsModel::filePath() {
    return pf::FileUtil::join(ZRCoreServices::libraryPath(), kFileName);
}

std::shared_ptr<ZRRecentContactsModel> ZRRecentContactsModel::init() {
    auto model = std::shared_ptr<ZRRecentContactsModel>(new ZRRecentContactsModel());
    auto list = pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(filePath()));
    if (list)
        for (const pf::Id& entry : *list)
            if (auto dictionary = pf::as<pf::Dictionary>(entry))
                model->mRecentContacts.push_back(ZRUser::initWithDictionary(dictionary));
    return model;
}

void ZRRecentContactsModel::saveData() {
    if (mRecentContacts.empty()) return;
    std::vector<pf::Id> dictionaries;
    for (const auto& user : mRecentContacts) {
        // The limit counts dictionaries written, not entries visited, so null users take no place:
        // 103 entries with 3 nulls among them still give 100.
        if (dictionaries.size() == kMaxContacts) break;
        if (user) dictionaries.push_back(user->infoDictionary());
    }
    if (!pf::PropertyList::writeToFile(pf::Array::create(std::move(dictionaries)), filePath()))
        pf::Logger::log("ZRRecentContactsModel", "cannot save the recent contacts to " + filePath());
}
