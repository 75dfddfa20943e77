#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class Data;

// Named pasteboards that other processes can see. A pasteboard exists in this process once made; a persistent
// one is also a file in the pasteboard directory, so it outlives the process and every process using that
// directory sees it. Each write of a persistent pasteboard replaces its file atomically: readers see the old
// items or the new ones, never a part. A file that does not read as a pasteboard (garbage written by someone
// else) is a pasteboard without items.
//
// The directory is $KM_PASTEBOARD_DIR, else "Pasteboards" in the home directory (see Paths), unless
// setDirectory() chose one.
class Pasteboard : public std::enable_shared_from_this<Pasteboard> {
public:
    // The pasteboard of that name: the one made in this process, else a persistent one found in the directory;
    // with `create`, a new (not yet persistent) pasteboard when there is none. nullptr when there is none and
    // `create` is false, and for an empty name.
    static std::shared_ptr<Pasteboard> pasteboardWithName(const std::string& name, bool create);
    // Forgets the pasteboard in this process and removes its file.
    static void removePasteboardWithName(const std::string& name);

    // The name of the general pasteboard, the one every app shares.
    static constexpr const char* kGeneralPasteboardName = "km.pasteboard.general";
    // The general pasteboard: persistent, a file in the same directory as the named ones.
    static std::shared_ptr<Pasteboard> generalPasteboard();
    // A new persistent pasteboard under a name no other pasteboard has.
    static std::shared_ptr<Pasteboard> pasteboardWithUniqueName();

    static std::string directory();
    // An empty path goes back to the default. Pasteboards made in this process are forgotten.
    static void setDirectory(const std::string& path);

    const std::string& name() const { return mName; }

    bool isPersistent() const;
    // Making a pasteboard persistent writes its file; making it transient removes the file and keeps the items
    // in this process.
    void setPersistent(bool persistent);

    // The data of the first item that has the type; nullptr when none.
    std::shared_ptr<Data> dataForPasteboardType(const std::string& type) const;
    // Replaces every item with one item holding the data under the type. False when a persistent pasteboard's
    // file could not be written (the items then stay as they were).
    bool setDataForPasteboardType(const std::shared_ptr<Data>& data, const std::string& type);

    // The type of plain text in UTF-8.
    static constexpr const char* kPlainTextType = "public.utf8-plain-text";
    // The text of the first item holding plain text; none when no item does.
    std::optional<std::string> string() const;
    // Replaces every item with one item holding the text as plain text (same answer as setDataForPasteboardType).
    bool setString(const std::string& text);

    // The file of a pasteboard name in the current directory.
    static std::string pathForName(const std::string& name);

    explicit Pasteboard(std::string name);

private:
    struct Item {
        std::string type;
        std::shared_ptr<Data> data;
    };
    std::vector<Item> readItems() const;
    bool writeItems(const std::vector<Item>& items) const;

    const std::string mName;
    mutable std::mutex mLock;
    bool mPersistent = false;
    std::vector<Item> mItems; // the items of a transient pasteboard
};

} // namespace pf
