// The state file and journal of an earlier version, taken into a new database.
#include "demo/store/StateStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "demo/state/JournalRecord.h"
#include "demo/store/StoreFiles.h"
#include "platform/foundation/FileUtil.h"

namespace demo {

using namespace store;

// Runs only when the database is new. The former state file gives the base state in `at.file`, and
// the journal's later records are laid over it: uploads, the next upload number and left-out lines
// at once, changes queued in `at.changes` in journal order. False means no former file could be
// looked at, and the caller then starts its upload numbers at 0.
bool StateStore::importFormer(AtStart& at) {
    const std::string former = formerStatePath(mPath);
    const std::string journal = formerJournalPath(mPath);
    struct stat status {};
    if (::stat(former.c_str(), &status) != 0) {
        return false;
    }
    std::string why;
    // Type and size are checked before the read, so a pipe or device is never opened and an
    // oversized file never loaded.
    if (!S_ISREG(status.st_mode)) {
        why = "it is not a regular file";
    } else if (static_cast<std::uint64_t>(status.st_size) > kMaxStateFileBytes) {
        why = "it holds " + std::to_string(status.st_size) + " bytes, more than the " +
              std::to_string(kMaxStateFileBytes >> 20) + " MB a state can";
    } else if (auto text = pf::FileUtil::readFile(former)) {
        at.file = readStateFile(*text, mMediaURL, why, &at.skipped);
    } else {
        why = "it cannot be read";
    }
    if (!at.file) {
        const std::string aside = setAside(former, ".unreadable");
        const std::string journalAside = pf::FileUtil::exists(journal) ? setAside(journal, ".unreadable") : "";
        mSetAside = aside;
        noteLocked("the state file of an earlier version could not be read: " + former + " (" + why + "); " +
                   (aside.empty() ? std::string("it could not be set aside") : "set aside as " + aside) +
                   (journalAside.empty() ? "" : ", its journal as " + journalAside) + ", starting from the seed");
        // Still true, though nothing was taken: `at.file` stays empty, and so does `mImported`, so
        // adopt() writes no import mark.
        return true;
    }
    // Its journal's records past the file, up to the first that cannot be read.
    std::string journalLine;
    if (auto text = ::stat(journal.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                            static_cast<std::uint64_t>(status.st_size) <= kMaxStateFileBytes
                        ? pf::FileUtil::readFile(journal)
                        : std::nullopt) {
        JournalText read = readJournal(*text, mMediaURL);
        // With `nextRecord` 5 and records 4, 5, 6, 8: 4 is skipped, 5 and 6 are taken, and 8 stops
        // the loop because 7 was due, leaving `records` at 2. A repeated 5 would be skipped like
        // 4.
        std::uint64_t next = at.file->nextRecord;
        std::size_t records = 0;
        for (JournalRecord& record : read.records) {
            if (record.number < next) {
                continue; // folded into the file already
            }
            if (record.number != next) {
                read.problem = "record " + std::to_string(record.number) + " where " + std::to_string(next) +
                               " was due";
                break;
            }
            for (const auto& [uploadPath, name] : record.files) {
                nameUpload(at.file->files, uploadPath, name);
            }
            if (record.nextUpload) {
                // The larger number wins, so a record can't move the upload count backwards.
                at.file->nextUpload = std::max(at.file->nextUpload.value_or(0), *record.nextUpload);
            }
            at.file->leftOut.insert(at.file->leftOut.end(), record.leftOut.begin(), record.leftOut.end());
            if (!record.change.empty()) {
                at.changes.push_back(std::move(record.change));
            }
            // A record without a change still uses up its number; otherwise the next one would
            // look like a gap.
            ++next;
            ++records;
        }
        for (const std::string& line : read.leftOut) {
            at.skipped.push_back("its journal: " + line);
        }
        // Set even when no record was taken: an empty `journalLine` tells the check below that the
        // journal was not read.
        journalLine = ", " + std::to_string(records) + " record(s) of its journal" +
                      (read.problem.empty() ? std::string() : " (the rest cannot be read: " + read.problem + ")");
    }
    // Renamed aside once the database holding it is committed (adopt).
    if (journalLine.empty() && taken(journal)) {
        // Beside the file, yet not one record of it could be read: said, as it is kept aside with the file.
        journalLine = ", not its journal (" +
                      std::string(::stat(journal.c_str(), &status) != 0 ? "it cannot be looked at"
                                  : !S_ISREG(status.st_mode)             ? "it is not a regular file"
                                  : static_cast<std::uint64_t>(status.st_size) > kMaxStateFileBytes
                                      ? "it is larger than a state can be"
                                      : "it cannot be read") +
                      ")";
    }
    // Besides being the log line, a non-empty `mImported` makes adopt() mark the import in its
    // transaction and move both files aside after the commit. Until then they stay in place, so a
    // start cut off earlier loses nothing.
    mImported = "the state of an earlier version is taken into the database: " + former + journalLine;
    return true;
}

} // namespace demo
