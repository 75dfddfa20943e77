#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Object.h"

namespace pf {
class Array;
class Dictionary;
class MutableArray;
class Pasteboard;
} // namespace pf

// Archives of the QQ pasteboards: the app's own classes as keyed archives (KeyedEncoder), dictionaries and the
// other platform objects as plain archives (KeyedArchiver). Reading accepts only the QQ classes; bytes that do
// not read give nothing.
namespace QQArchive {
std::optional<std::string> archivedData(const pf::Coding& object);
std::optional<std::string> archivedPlainData(const pf::Id& object);
std::shared_ptr<pf::Coding> unarchivedObject(const std::string& bytes);
pf::Id unarchivedPlainObject(const std::string& bytes);
} // namespace QQArchive

// The registration record of one app, read by QQ from the registration pasteboard.
class QQPluginMetadata : public pf::Coding {
public:
    static constexpr const char* kClassName = "QQPluginMetadata";

    int ApiVersion() const { return mApiVersion; }
    void setApiVersion(int value) { mApiVersion = value; }
    const std::string& scheme() const { return mScheme; }
    void setScheme(std::string value) { mScheme = std::move(value); }
    const std::string& displayName() const { return mDisplayName; }
    void setDisplayName(std::string value) { mDisplayName = std::move(value); }
    const std::string& bundleIdentifier() const { return mBundleIdentifier; }
    void setBundleIdentifier(std::string value) { mBundleIdentifier = std::move(value); }
    const std::string& version() const { return mVersion; }
    void setVersion(std::string value) { mVersion = std::move(value); }
    // Icon file name -> the icon's bytes, in insertion order.
    const std::vector<std::pair<std::string, std::string>>& iconFiles() const { return mIconFiles; }
    void setIconFiles(std::vector<std::pair<std::string, std::string>> value) { mIconFiles = std::move(value); }

    std::string description() const;

    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<QQPluginMetadata> initWithCoder(pf::KeyedDecoder& coder);

private:
    int mApiVersion = 1;
    std::string mScheme;
    std::string mDisplayName;
    std::string mBundleIdentifier;
    std::string mVersion;
    std::vector<std::pair<std::string, std::string>> mIconFiles;
};

// A list of objects kept as one archive per element, so a broken element leaves the others readable. An object
// that gives no archive stands as a null placeholder.
class QQDataArray : public pf::Coding {
public:
    static constexpr const char* kClassName = "QQDataArray";

    QQDataArray();
    static std::shared_ptr<QQDataArray> arrayWithObjectArray(const std::vector<std::shared_ptr<pf::Coding>>& objects);

    // Every element read back, in order; nullptr where an element is missing or does not read.
    std::vector<std::shared_ptr<pf::Coding>> objectArray() const;
    int count() const;
    void addObject(const std::shared_ptr<pf::Coding>& object);
    bool replaceObjectAtIndex(int index, const std::shared_ptr<pf::Coding>& object);
    bool removeObjectAtIndex(int index);
    void removeAllObjects();

    // The stored element archives (a null object where there is none).
    const std::shared_ptr<pf::MutableArray>& elements() const { return mDataArray; }

    std::vector<std::string> classChain() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override;
    static std::shared_ptr<QQDataArray> initWithCoder(pf::KeyedDecoder& coder);

private:
    static pf::Id elementFor(const pf::Coding& object);
    std::shared_ptr<pf::MutableArray> mDataArray;
};

// A named persistent pasteboard whose name is also its data type. Holds only the name.
class QQPasteboard {
public:
    explicit QQPasteboard(std::string name);
    virtual ~QQPasteboard() = default;

    const std::string& name() const { return mName; }
    // Empty data under the type, on the named pasteboard and on the general pasteboard.
    void clear();

protected:
    std::shared_ptr<pf::Pasteboard> board() const;
    // The bytes under the type; nothing when there are none or they are empty.
    static std::optional<std::string> bytesOn(const std::shared_ptr<pf::Pasteboard>& board, const std::string& type);
    static void store(const std::shared_ptr<pf::Pasteboard>& board, const std::string& type,
                      const std::optional<std::string>& bytes);

private:
    const std::string mName;
};

// One archived object.
class QQObjectPasteboard : public QQPasteboard {
public:
    using QQPasteboard::QQPasteboard;

    // The archive of the object (nullptr: empty data).
    void setObject(const std::shared_ptr<const pf::Coding>& object);
    void setPlainObject(const pf::Id& object);
    std::shared_ptr<pf::Coding> object() const;
    pf::Id plainObject() const;
    void setObjectByGeneralPastboard(const std::shared_ptr<const pf::Coding>& object);
    void setPlainObjectByGeneralPastboard(const pf::Id& object);
    std::shared_ptr<pf::Coding> objectFromGeneralPastboard() const;
    pf::Id plainObjectFromGeneralPastboard() const;
};

// One archived QQDataArray.
class QQArrayPasteboard : public QQPasteboard {
public:
    using QQPasteboard::QQPasteboard;

    void addObject(const std::shared_ptr<pf::Coding>& object);
    bool removeObjectAtIndex(int index);
    void replaceObjectAtIndex(int index, const std::shared_ptr<pf::Coding>& object);
    // nullopt when nothing is stored or it does not read as an array.
    std::optional<std::vector<std::shared_ptr<pf::Coding>>> objectArray() const;

private:
    std::shared_ptr<QQDataArray> storedArray() const;
    void write(const QQDataArray& array);
};

// Hands out one wrapper per name; a name once used for one kind never serves the other.
class QQPasteboardMgr {
public:
    static QQPasteboardMgr& instance();

    std::shared_ptr<QQObjectPasteboard> getObjectPasteboardByName(const std::string& name);
    std::shared_ptr<QQArrayPasteboard> getArrayPasteboardByName(const std::string& name);

private:
    template <class T> std::shared_ptr<T> boardByName(const std::string& name);
    std::vector<std::shared_ptr<QQPasteboard>> mBoards;
};
