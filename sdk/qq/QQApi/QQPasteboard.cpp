/*
 * Keeps objects on pasteboards as archived bytes, using each board's name as the data type too.
 * Writing runs from object through QQArchive to store, and reading runs back through bytesOn and
 * the matching unarchive function. QQDataArray nests archives: each element is archived alone,
 * then the list is archived as a whole. The board wrappers hold no content, so each access goes to
 * the pasteboard, and array edits read the stored list, change it and write it back.
 * QQPasteboardMgr shares the wrappers by name.
 */
#include "sdk/qq/QQApi/QQPasteboard.h"

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/String.h"
#include "sdk/qq/QQApi/QQApiObject.h"

namespace QQArchive {

// Gives nullopt when encoding fails. elementFor turns that into a placeholder, while store turns
// it into empty data.
std::optional<std::string> archivedData(const pf::Coding& object) {
    auto data = pf::KeyedEncoder::archivedData(object);
    if (!data) return std::nullopt;
    return data->toString();
}

std::optional<std::string> archivedPlainData(const pf::Id& object) {
    // A null object yields no bytes, so setting a plain board to null empties it.
    if (!object) return std::nullopt;
    auto data = pf::KeyedArchiver::archivedData(object);
    if (!data) return std::nullopt;
    return data->toString();
}

std::shared_ptr<pf::Coding> unarchivedObject(const std::string& bytes) {
    // Registers here as well as in the QQPasteboard constructor, because this function can be
    // reached without any board existing.
    QQApiRegisterArchivableClasses();
    return pf::KeyedDecoder::unarchivedObject(QQApiArchivableClassNames(), bytes);
}

// Rejects a dictionary only when it holds both "$class" and "$values". One with just one of these
// keys is returned unchanged.
pf::Id unarchivedPlainObject(const std::string& bytes) {
    pf::Id object = pf::KeyedUnarchiver::unarchiveObject(bytes);
    // The record of one of the app's own objects is not a plain object.
    if (auto dictionary = pf::as<pf::Dictionary>(object);
        dictionary && dictionary->objectForKey("$class") && dictionary->objectForKey("$values")) {
        return nullptr;
    }
    return object;
}

} // namespace QQArchive

// QQPluginMetadata

std::string QQPluginMetadata::description() const {
    std::string text = "ApiVersion: " + std::to_string(mApiVersion) + "\n";
    text += "scheme: " + mScheme + "\n";
    text += "displayName: " + mDisplayName + "\n";
    text += "bundleIdentifier: " + mBundleIdentifier + "\n";
    text += "version: " + mVersion + "\n";
    text += "iconFiles:\n{\n";
    for (const auto& [name, bytes] : mIconFiles) {
        // Gives only the length of each icon, so the text stays readable: an icon of 2048 bytes
        // adds "iconsize: 2048".
        text += "iconname: " + name + "\niconsize: " + std::to_string(bytes.size()) + "\n";
    }
    text += "}";
    return text;
}

// The key names are the stored format and must match those in initWithCoder, or existing records
// lose their fields.
void QQPluginMetadata::encodeWithCoder(pf::KeyedEncoder& coder) const {
    coder.encodeInt32(mApiVersion, "ApiVersion");
    coder.encodeObject(pf::String::create(mScheme), "scheme");
    coder.encodeObject(pf::String::create(mDisplayName), "displayName");
    coder.encodeObject(pf::String::create(mBundleIdentifier), "bundleIdentifier");
    coder.encodeObject(pf::String::create(mVersion), "version");
    std::vector<std::pair<pf::Id, pf::Id>> icons;
    for (const auto& [name, bytes] : mIconFiles)
        icons.emplace_back(pf::String::create(name), pf::Data::create(bytes));
    coder.encodeObject(pf::Dictionary::create(std::move(icons)), "iconFiles");
}

std::shared_ptr<QQPluginMetadata> QQPluginMetadata::initWithCoder(pf::KeyedDecoder& coder) {
    auto metadata = std::make_shared<QQPluginMetadata>();
    metadata->mApiVersion = coder.decodeInt32("ApiVersion");
    // For a version of 0 or less the other fields are not read. The record is still returned, with
    // that version and empty fields, unless the coder reports an error.
    if (metadata->mApiVersion > 0) {
        // A value that is missing or not a string reads as an empty string, so one odd field does
        // not discard the record.
        auto text = [&](const char* key) {
            auto value = pf::as<pf::String>(coder.decodeObject(key));
            return value ? value->utf8() : std::string();
        };
        metadata->mScheme = text("scheme");
        metadata->mDisplayName = text("displayName");
        metadata->mBundleIdentifier = text("bundleIdentifier");
        metadata->mVersion = text("version");
        if (auto icons = pf::as<pf::Dictionary>(coder.decodeObject("iconFiles"))) {
            icons->enumerateKeysAndObjects([&](const pf::Id& key, const pf::Id& value, bool&) {
                auto name = pf::as<pf::String>(key);
                auto bytes = pf::as<pf::Data>(value);
                // An icon entry with a wrongly typed name or content is skipped alone, and the
                // rest are kept.
                if (name && bytes) metadata->mIconFiles.emplace_back(name->utf8(), bytes->toString());
            });
        }
    }
    // Checked once after all reads, so an error from any of them discards the partly filled
    // record.
    return coder.error() ? nullptr : metadata;
}

// QQDataArray

QQDataArray::QQDataArray() : mDataArray(pf::MutableArray::arrayWithCapacity(4)) {}

// A failed archive still takes up a position, which keeps the indices of the other elements
// aligned with the caller's list.
pf::Id QQDataArray::elementFor(const pf::Coding& object) {
    if (auto bytes = QQArchive::archivedData(object)) return pf::Data::create(*bytes);
    return pf::Null::null();
}

std::shared_ptr<QQDataArray>
QQDataArray::arrayWithObjectArray(const std::vector<std::shared_ptr<pf::Coding>>& objects) {
    auto array = std::make_shared<QQDataArray>();
    for (const auto& object : objects) {
        // A null input becomes a placeholder, so the count and positions match the input: {a,
        // null, b} gives three elements. The method addObject ignores null instead.
        array->mDataArray->addObject(object ? elementFor(*object) : pf::Id(pf::Null::null()));
    }
    return array;
}

std::vector<std::shared_ptr<pf::Coding>> QQDataArray::objectArray() const {
    std::vector<std::shared_ptr<pf::Coding>> objects;
    for (std::size_t i = 0, n = mDataArray->count(); i < n; ++i) {
        auto bytes = pf::as<pf::Data>(mDataArray->objectAtIndex(i));
        // A placeholder and an unreadable archive both come back as nullptr, so the result has as
        // many entries as count reports.
        objects.push_back(bytes ? QQArchive::unarchivedObject(bytes->toString()) : nullptr);
    }
    return objects;
}

int QQDataArray::count() const {
    return static_cast<int>(mDataArray->count());
}

void QQDataArray::addObject(const std::shared_ptr<pf::Coding>& object) {
    // An object that cannot be archived still adds a placeholder and raises the count. Only a null
    // pointer adds nothing.
    if (object) mDataArray->addObject(elementFor(*object));
}

// Returns false and changes nothing for a null object or an index outside 0 to count - 1. If the
// new object fails to archive, the old element is replaced by a placeholder and the result is
// still true.
bool QQDataArray::replaceObjectAtIndex(int index, const std::shared_ptr<pf::Coding>& object) {
    if (!object || index < 0 || index >= count()) return false;
    mDataArray->replaceObjectAtIndex(static_cast<std::size_t>(index), elementFor(*object));
    return true;
}

// Later elements move down by one, so after removing index 0 the former index 1 is at 0. Indices a
// caller has kept must be adjusted.
bool QQDataArray::removeObjectAtIndex(int index) {
    if (index < 0 || index >= count()) return false;
    mDataArray->removeObjectAtIndex(static_cast<std::size_t>(index));
    return true;
}

void QQDataArray::removeAllObjects() {
    mDataArray->removeAllObjects();
}

void QQDataArray::encodeWithCoder(pf::KeyedEncoder& coder) const {
    // Stores an immutable copy of the list, whose elements are already archived bytes or null
    // placeholders.
    coder.encodeObject(pf::Array::create(mDataArray->allObjects()), "array");
}

std::shared_ptr<QQDataArray> QQDataArray::initWithCoder(pf::KeyedDecoder& coder) {
    auto array = std::make_shared<QQDataArray>();
    pf::Id list = coder.decodeObject("array");
    // An absent list reads as an empty array, while a value of another type is treated as corrupt.
    if (list) {
        auto elements = pf::as<pf::Array>(list);
        if (!elements) {
            // The error is recorded on the coder as well as signalled by the null result, so the
            // reason for the failure is kept.
            coder.failWithError(pf::Error::createWithDescription(pf::kCocoaErrorDomain,
                                                                 pf::KeyedDecoder::kReadCorruptError,
                                                                 "The value for key 'array' is not a list."));
            return nullptr;
        }
        // Elements that are not archives read as placeholders.
        for (const pf::Id& element : elements->allObjects()) {
            array->mDataArray->addObject(pf::as<pf::Data>(element) ? element : pf::Id(pf::Null::null()));
        }
    }
    return coder.error() ? nullptr : array;
}

// QQPasteboard

QQPasteboard::QQPasteboard(std::string name) : mName(std::move(name)) {
    QQApiRegisterArchivableClasses();
}

// Looks the pasteboard up on each call, creating it if needed, and marks it persistent each time.
// The result may be null, which bytesOn and store both accept.
std::shared_ptr<pf::Pasteboard> QQPasteboard::board() const {
    auto pasteboard = pf::Pasteboard::pasteboardWithName(mName, true);
    if (pasteboard) pasteboard->setPersistent(true);
    return pasteboard;
}

std::optional<std::string> QQPasteboard::bytesOn(const std::shared_ptr<pf::Pasteboard>& board,
                                                 const std::string& type) {
    auto data = board ? board->dataForPasteboardType(type) : nullptr;
    // Zero-length data counts as nothing stored. This is the counterpart of store, which writes
    // empty data when it has no bytes.
    if (!data || data->length() == 0) return std::nullopt;
    return data->toString();
}

// Missing bytes overwrite the type with empty data rather than leaving it alone. An object that
// fails to archive therefore also wipes what was stored before.
void QQPasteboard::store(const std::shared_ptr<pf::Pasteboard>& board, const std::string& type,
                         const std::optional<std::string>& bytes) {
    if (board) board->setDataForPasteboardType(pf::Data::create(bytes.value_or("")), type);
}

void QQPasteboard::clear() {
    store(board(), mName, std::nullopt);
    store(pf::Pasteboard::generalPasteboard(), mName, std::nullopt);
}

// QQObjectPasteboard

void QQObjectPasteboard::setObject(const std::shared_ptr<const pf::Coding>& object) {
    store(board(), name(), object ? QQArchive::archivedData(*object) : std::nullopt);
}

// Writes the plain archive format, so the value must be read with plainObject. The method object
// expects the keyed format that setObject writes.
void QQObjectPasteboard::setPlainObject(const pf::Id& object) {
    store(board(), name(), QQArchive::archivedPlainData(object));
}

std::shared_ptr<pf::Coding> QQObjectPasteboard::object() const {
    auto bytes = bytesOn(board(), name());
    return bytes ? QQArchive::unarchivedObject(*bytes) : nullptr;
}

pf::Id QQObjectPasteboard::plainObject() const {
    auto bytes = bytesOn(board(), name());
    return bytes ? QQArchive::unarchivedPlainObject(*bytes) : nullptr;
}

// Uses the general pasteboard with this board's name as the type. The named pasteboard is
// untouched, so object does not see the value; objectFromGeneralPastboard does.
void QQObjectPasteboard::setObjectByGeneralPastboard(const std::shared_ptr<const pf::Coding>& object) {
    store(pf::Pasteboard::generalPasteboard(), name(), object ? QQArchive::archivedData(*object) : std::nullopt);
}

void QQObjectPasteboard::setPlainObjectByGeneralPastboard(const pf::Id& object) {
    store(pf::Pasteboard::generalPasteboard(), name(), QQArchive::archivedPlainData(object));
}

std::shared_ptr<pf::Coding> QQObjectPasteboard::objectFromGeneralPastboard() const {
    auto bytes = bytesOn(pf::Pasteboard::generalPasteboard(), name());
    return bytes ? QQArchive::unarchivedObject(*bytes) : nullptr;
}

pf::Id QQObjectPasteboard::plainObjectFromGeneralPastboard() const {
    auto bytes = bytesOn(pf::Pasteboard::generalPasteboard(), name());
    return bytes ? QQArchive::unarchivedPlainObject(*bytes) : nullptr;
}

// QQArrayPasteboard

std::shared_ptr<QQDataArray> QQArrayPasteboard::storedArray() const {
    auto bytes = bytesOn(board(), name());
    // The cast gives null when the bytes hold another class, so callers treat foreign content like
    // an empty board.
    return bytes ? std::dynamic_pointer_cast<QQDataArray>(QQArchive::unarchivedObject(*bytes)) : nullptr;
}

void QQArrayPasteboard::write(const QQDataArray& array) {
    store(board(), name(), QQArchive::archivedData(array));
}

void QQArrayPasteboard::addObject(const std::shared_ptr<pf::Coding>& object) {
    if (!object) return;
    auto array = storedArray();
    // Starts a new list when nothing usable is stored, so the write below replaces content that
    // was not an array.
    if (!array) array = std::make_shared<QQDataArray>();
    array->addObject(object);
    write(*array);
}

bool QQArrayPasteboard::removeObjectAtIndex(int index) {
    auto array = storedArray();
    // A bad index leaves the pasteboard unwritten, and the false result tells the caller so.
    if (!array || !array->removeObjectAtIndex(index)) return false;
    write(*array);
    return true;
}

void QQArrayPasteboard::replaceObjectAtIndex(int index, const std::shared_ptr<pf::Coding>& object) {
    if (!object) return;
    auto array = storedArray();
    // An index out of range ends here without a write. Unlike removal, the caller gets no result
    // to check.
    if (!array || array->count() == 0 || !array->replaceObjectAtIndex(index, object)) return;
    write(*array);
}

std::optional<std::vector<std::shared_ptr<pf::Coding>>> QQArrayPasteboard::objectArray() const {
    auto array = storedArray();
    // An absent list and an empty one differ: after the last element is removed this gives an
    // empty vector, but after clear it gives nullopt.
    if (!array) return std::nullopt;
    return array->objectArray();
}

// QQPasteboardMgr

QQPasteboardMgr& QQPasteboardMgr::instance() {
    // The manager is allocated once and never deleted, so it stays usable while other static
    // objects are destroyed at exit.
    static QQPasteboardMgr* manager = new QQPasteboardMgr();
    return *manager;
}

template <class T> std::shared_ptr<T> QQPasteboardMgr::boardByName(const std::string& name) {
    if (name.empty()) return nullptr;
    for (const auto& board : mBoards) {
        // The first board with the name decides its kind. If "x" was first requested as an object
        // board, asking for it as an array board gives nullptr and adds no second entry.
        if (board->name() == name) return std::dynamic_pointer_cast<T>(board);
    }
    auto board = std::make_shared<T>(name);
    // The list owns its boards and has no removal, so a wrapper lasts as long as the manager and
    // repeated requests return the same one.
    mBoards.push_back(board);
    return board;
}

std::shared_ptr<QQObjectPasteboard> QQPasteboardMgr::getObjectPasteboardByName(const std::string& name) {
    return boardByName<QQObjectPasteboard>(name);
}

std::shared_ptr<QQArrayPasteboard> QQPasteboardMgr::getArrayPasteboardByName(const std::string& name) {
    return boardByName<QQArrayPasteboard>(name);
}
