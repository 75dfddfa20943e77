/*
 * Unpacks zip archives with minizip's unzip calls and writes them with its zip calls. Unpacking is
 * one pass: unzipFileAtPath opens the archive and the destination, then Unpacking::run takes the
 * entries in archive order through name checks, folder creation and copying, working relative to
 * open folder descriptors. Dates are collected on the way and set again by path once the archive
 * is closed. Writing keeps a minizip handle in the ZWArchive object from open to close, and each
 * successful write call adds one entry in between.
 */
#include "sdk/qq/ZWArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TimeZone.h"

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kWriteBlock = 16384;

void reportProgrammingError(const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { reset(); }
    // The source is left holding -1, so just one of the two objects closes the descriptor.
    Fd(Fd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    // Closes the held descriptor before taking the new one. The folder walk in unpackEntry relies
    // on this to drop each parent once its child is open.
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            mFd = std::exchange(other.mFd, -1);
        }
        return *this;
    }
    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    // Storing -1 makes a second call do nothing, so the destructor may follow an explicit reset,
    // as it does in copyEntry.
    void reset() {
        if (mFd >= 0) {
            ::close(mFd);
        }
        mFd = -1;
    }

private:
    int mFd;
};

// The month needs no shift: minizip counts it from 0, as ZWArchiveDateFields does.
ZWArchiveDateFields dateFieldsOf(const tm_unz& date) {
    return {date.tm_sec, date.tm_min, date.tm_hour, date.tm_mday, date.tm_mon, date.tm_year};
}

// The two entry sizes keep 64 bits, which zip64 entries need; the other numbers are narrowed to
// 32.
ZWArchiveFileInfo fileInfoOf(const unz_file_info64& info) {
    ZWArchiveFileInfo out;
    out.versionMadeBy = static_cast<std::uint32_t>(info.version);
    out.versionNeeded = static_cast<std::uint32_t>(info.version_needed);
    out.flags = static_cast<std::uint32_t>(info.flag);
    out.compressionMethod = static_cast<std::uint32_t>(info.compression_method);
    out.dosDate = static_cast<std::uint32_t>(info.dosDate);
    out.crc = static_cast<std::uint32_t>(info.crc);
    out.compressedSize = info.compressed_size;
    out.uncompressedSize = info.uncompressed_size;
    out.nameSize = static_cast<std::uint32_t>(info.size_filename);
    out.extraSize = static_cast<std::uint32_t>(info.size_file_extra);
    out.commentSize = static_cast<std::uint32_t>(info.size_file_comment);
    out.diskNumberStart = static_cast<std::uint32_t>(info.disk_num_start);
    out.internalAttributes = static_cast<std::uint32_t>(info.internal_fa);
    out.externalAttributes = static_cast<std::uint32_t>(info.external_fa);
    out.date = dateFieldsOf(info.tmu_date);
    return out;
}

// The entry name split into folder names, or nullopt when it would leave the destination: "..", an absolute
// path or a drive prefix. "\" separates like "/"; empty and "." parts are dropped.
std::optional<std::vector<std::string>> safeComponents(std::string name) {
    // Backslashes are turned first, so that "a\..\b" is split like "a/../b" and its ".." is found.
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    // The cast matters: isalpha is undefined for negative values, which bytes above 127 can be
    // where char is signed.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // With `<=` a trailing separator gives one last empty part, which is dropped. "a//./b/" yields
    // "a", "", ".", "b", "" and so returns {"a", "b"}.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    // Names such as "./" leave nothing. Refusing them lets unpackEntry call back() on the result
    // and subtract one from its size.
    if (parts.empty()) {
        return std::nullopt;
    }
    return parts;
}

timespec timespecOf(const pf::Date& date) {
    double seconds = date.timeIntervalSince1970();
    timespec ts{};
    // Rounding down instead of towards zero keeps the nanoseconds non-negative before 1970: -1.25
    // becomes -2 seconds plus 750000000 nanoseconds.
    ts.tv_sec = static_cast<time_t>(std::floor(seconds));
    ts.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    return ts;
}

void setModificationDate(int fd, const pf::Date& date) {
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time alone, so only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = timespecOf(date);
    ::futimens(fd, times);
}

// Opens (making it when missing) the folder `name` inside `parent`, never following a link. A new folder gets
// the date.
Fd openOrMakeFolder(int parent, const std::string& name, const pf::Date& date) {
    // A failed mkdirat is not an error by itself, since the folder often exists already. The
    // openat below decides: a file or a link under that name makes it fail, and the caller gets an
    // invalid Fd.
    bool made = ::mkdirat(parent, name.c_str(), 0755) == 0;
    Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made && fd.valid()) {
        setModificationDate(fd.get(), date);
    }
    return fd;
}

// State of one unpacking, living only inside unzipFileAtPath. The references point at that call's
// arguments, and `zip` and `root` are borrowed: the caller closes both.
struct Unpacking {
    unzFile zip = nullptr;
    const std::string& archivePath;
    const std::string& destination;
    bool overwrite;
    const std::optional<std::string>& password;
    ZWArchiveDelegate* delegate;
    ZWArchiveZipInfo zipInfo;
    int root = -1;
    // Bytes really unpacked, summed over all entries, so that the total cap does not depend on
    // declared sizes alone.
    std::uint64_t totalBytes = 0;
    // Each entry's full path and archive date, in the order reached, for the final pass over dates
    // in unzipFileAtPath.
    std::vector<std::pair<std::string, std::shared_ptr<pf::Date>>> dated;

    // Copies the open entry into a new file `leaf` of the folder; false on a read, CRC, size or write error.
    bool copyEntry(int folder, const std::string& leaf, const ZWArchiveFileInfo& info, const pf::Date& date) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at the name itself, so an existing link is removed and its
        // target stays untouched. A folder in the file's place is an error.
        if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode) || ::unlinkat(folder, leaf.c_str(), 0) != 0) {
                return false;
            }
        }
        // O_EXCL demands a file created by this very call; if something takes the name after the
        // unlink, the open fails.
        Fd out(::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        // Returning here leaves the zip entry open; run closes it after a failure.
        if (!out.valid()) {
            return false;
        }
        std::vector<char> block(kReadBlock);
        std::uint64_t written = 0;
        bool ok = true;
        while (true) {
            // The result is a byte count, 0 at the end of the entry, or a negative error code.
            int n = unzReadCurrentFile(zip, block.data(), static_cast<unsigned>(block.size()));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            written += static_cast<std::uint64_t>(n);
            totalBytes += static_cast<std::uint64_t>(n);
            // The counters already include this block, so the limits stop it before it reaches the
            // disk. An entry declaring 10 bytes but delivering 500 fails on its first block.
            if (written > info.uncompressedSize || written > kZWArchiveMaxEntrySize ||
                totalBytes > kZWArchiveMaxTotalSize ||
                !pf::FileUtil::writeAll(out.get(), std::string_view(block.data(), static_cast<std::size_t>(n)))) {
                ok = false;
                break;
            }
        }
        // The CRC is checked when the entry is closed.
        if (unzCloseCurrentFile(zip) != UNZ_OK || written != info.uncompressedSize) {
            ok = false;
        }
        // No partial file is left behind; the descriptor is closed before the name is removed.
        if (!ok) {
            out.reset();
            ::unlinkat(folder, leaf.c_str(), 0);
            return false;
        }
        // Has to follow the last write, which would move the modification time again.
        if (info.dosDate != 0) {
            setModificationDate(out.get(), date);
        }
        // The upper 16 bits carry a Unix mode: 0100755 gives permissions 0755, and the mask also
        // drops the set-user-ID, set-group-ID and sticky bits. With 0 there the file keeps the
        // mode it was created with.
        if (unsigned mode = info.externalAttributes >> 16; mode != 0) {
            ::fchmod(out.get(), mode & 0777);
        }
        return true;
    }

    // One entry, already opened; false ends the unpacking with NO. `skipped` tells that overwrite NO kept a file.
    bool unpackEntry(const ZWArchiveFileInfo& info, const std::string& name, bool& skipped) {
        // The same upper half holds the file type, so a link entry is refused before any folder or
        // file is made for it.
        unsigned unixMode = info.externalAttributes >> 16;
        if ((unixMode & S_IFMT) == S_IFLNK) {
            return false;
        }
        // Tests the declared size before anything is written. With 900 MiB unpacked, an entry of
        // 200 MiB passes the first test but makes 1100 MiB against the cap of 1024. The first test
        // also bounds the size, so the sum in the second cannot overflow.
        if (info.uncompressedSize > kZWArchiveMaxEntrySize ||
            totalBytes + info.uncompressedSize > kZWArchiveMaxTotalSize) {
            return false;
        }
        auto parts = safeComponents(name);
        if (!parts) {
            return false;
        }
        // Read from the raw name, because safeComponents drops the trailing separator. run has
        // already refused an empty name, so back() is valid.
        bool isFolder = name.back() == '/' || name.back() == '\\';
        auto date = ZWArchive::_dateWithMSDOSFormat(info.dosDate);
        // "a/b/" and "a/b/c.txt" both give 2: in the first every part is a folder, in the second
        // the last part is the file.
        std::size_t folderCount = isFolder ? parts->size() : parts->size() - 1;
        // A duplicate, because the walk closes each descriptor as it moves down, while `root` must
        // stay open for the next entry.
        Fd folder(::dup(root));
        std::string relative;
        for (std::size_t i = 0; i < folderCount; ++i) {
            // Each part is opened relative to the folder just opened, so no step resolves the
            // whole path again.
            folder = openOrMakeFolder(folder.get(), (*parts)[i], *date);
            if (!folder.valid()) {
                return false;
            }
            relative = pf::FileUtil::join(relative, (*parts)[i]);
        }
        std::string fullPath =
            pf::FileUtil::join(destination, pf::FileUtil::join(relative, isFolder ? "" : parts->back()));
        dated.emplace_back(fullPath, date);
        if (isFolder) {
            return unzCloseCurrentFile(zip) == UNZ_OK;
        }
        struct stat st {};
        // Looks at the name itself, so even a link whose target is gone counts as existing and is
        // kept. Returning true with `skipped` set lets run go on to the next entry.
        if (!overwrite && ::fstatat(folder.get(), parts->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            unzCloseCurrentFile(zip);
            skipped = true;
            return true;
        }
        return copyEntry(folder.get(), parts->back(), info, *date);
    }

    // Expects the archive to stand on its first entry, which the caller arranges with
    // unzGoToFirstFile. The first entry that fails ends the loop, and entries after it are not
    // tried.
    bool run() {
        if (delegate) {
            delegate->zipArchiveWillUnzipArchiveAtPathZipInfo(archivePath, zipInfo);
        }
        bool success = true;
        std::uint64_t index = 0;
        while (true) {
            // An empty password is treated like none.
            int opened = password && !password->empty() ? unzOpenCurrentFilePassword(zip, password->c_str())
                                                        : unzOpenCurrentFile(zip);
            if (opened != UNZ_OK) {
                success = false;
                break;
            }
            unz_file_info64 raw{};
            // The zip format stores the name length in 16 bits, so the longest name, 65535 bytes,
            // still fits with its terminator.
            char nameBuffer[65536];
            if (unzGetCurrentFileInfo64(zip, &raw, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
                unzCloseCurrentFile(zip);
                success = false;
                break;
            }
            ZWArchiveFileInfo info = fileInfoOf(raw);
            std::string name(nameBuffer, ::strnlen(nameBuffer, sizeof nameBuffer));
            if (delegate) {
                delegate->zipArchiveWillUnzipFileAtIndexTotalFilesArchivePathFileInfo(index, zipInfo.numberOfEntries,
                                                                                      archivePath, info);
            }
            bool skipped = false;
            // The length comparison refuses names with a NUL inside: for "ok.txt", a NUL and ".js"
            // the archive records 10 bytes but strnlen finds 6.
            if (name.empty() || name.size() != raw.size_filename || !unpackEntry(info, name, skipped)) {
                // copyEntry may have closed the entry already; minizip then only returns an error
                // code, which is ignored here.
                unzCloseCurrentFile(zip);
                success = false;
                break;
            }
            if (!skipped) {
                if (delegate) {
                    delegate->zipArchiveDidUnzipFileAtIndexTotalFilesArchivePathFileInfo(index, zipInfo.numberOfEntries,
                                                                                         archivePath, info);
                }
                ++index;
            }
            int next = unzGoToNextFile(zip);
            // Running out of entries is the one exit that leaves `success` true.
            if (next == UNZ_END_OF_LIST_OF_FILE) {
                break;
            }
            if (next != UNZ_OK) {
                success = false;
                break;
            }
        }
        return success;
    }
};

} // namespace

// The short forms overwrite existing files and use no password.
bool ZWArchive::unzipFileAtPath(const std::string& path, const std::string& destination) {
    return unzipFileAtPath(path, destination, true, std::nullopt, nullptr, nullptr);
}

bool ZWArchive::unzipFileAtPath(const std::string& path, const std::string& destination, ZWArchiveDelegate* delegate) {
    return unzipFileAtPath(path, destination, true, std::nullopt, nullptr, delegate);
}

// `error` is filled only when the archive cannot be opened or its first entry cannot be reached;
// later failures show in the result alone.
bool ZWArchive::unzipFileAtPath(const std::string& path, const std::string& destination, bool overwrite,
                                const std::optional<std::string>& password, std::shared_ptr<pf::Error>* error,
                                ZWArchiveDelegate* delegate) {
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) {
        if (error) {
            *error = pf::Error::createWithDescription(kZWArchiveErrorDomain, -1, "failed to open zip file");
        }
        return false;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || unzGoToFirstFile(zip) != UNZ_OK) {
        unzClose(zip);
        if (error) {
            *error =
                pf::Error::createWithDescription(kZWArchiveErrorDomain, -2, "failed to open first file in zip file");
        }
        return false;
    }
    // Aggregate initialisation: the values must stay in the order of the fields of Unpacking.
    Unpacking unpacking{zip, path, destination, overwrite, password, delegate, {}, -1, 0, {}};
    unpacking.zipInfo.numberOfEntries = global.number_entry;
    unpacking.zipInfo.commentSize = static_cast<std::uint32_t>(global.size_comment);
    pf::FileUtil::createDirectories(destination);
    // Also tells whether the destination could be made: if it is not there, the open fails and
    // nothing is unpacked.
    Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool success = false;
    if (root.valid()) {
        unpacking.root = root.get();
        success = unpacking.run();
    }
    unzClose(zip);
    // Later entries touch the folders they land in: give every path its archive date back.
    for (const auto& [fullPath, date] : unpacking.dated) {
        // Runs after a failed unpacking too, for the entries reached by then. A path that was
        // never created just makes utimensat fail, and that is ignored.
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = timespecOf(*date);
        ::utimensat(AT_FDCWD, fullPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // Told only after complete success; a failed unpacking ends without this call.
    if (success && delegate) {
        delegate->zipArchiveDidUnzipArchiveAtPathZipInfoUnzippedPath(path, unpacking.zipInfo, destination);
    }
    return success;
}

// Splits the packed value, high bits first, into year since 1980, month, day, hour, minute and
// half seconds. 0x52CF73CA gives 41, 6, 15, 14, 30 and 10, which is 2021-06-15 14:30:20.
std::shared_ptr<pf::Date> ZWArchive::_dateWithMSDOSFormat(std::uint32_t d) {
    int year = static_cast<int>(d >> 25) + 1980;
    int month = static_cast<int>((d >> 21) & 15);
    int day = static_cast<int>((d >> 16) & 31);
    int hour = static_cast<int>((d >> 11) & 31);
    int minute = static_cast<int>((d >> 5) & 63);
    // Seconds are stored halved; the shift doubles them, so results are even.
    int second = static_cast<int>((d << 1) & 62);
    // Fields out of range (month 0, day 0, hour 31...) carry over as a calendar would.
    int monthIndex = month - 1;
    // Month 0 has index -1 and becomes December of the year before; month 15 has index 14 and
    // becomes March of the next year.
    year += monthIndex < 0 ? -1 : monthIndex / 12;
    monthIndex = ((monthIndex % 12) + 12) % 12;
    pf::DateComponents first;
    first.year = year;
    first.month = monthIndex + 1;
    first.day = 1;
    auto zone = pf::TimeZone::defaultTimeZone();
    double start = pf::Calendar::dateFromComponents(first, *zone).value_or(0.0);
    // Counted from midnight on the first of the month, so day 0 falls on the last day of the month
    // before. A value of 0 therefore comes out as 30 November 1979.
    double seconds = start + (day - 1) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    // Keep the wall-clock time across a change of the zone's offset within the month.
    auto wall = pf::Calendar::components(seconds, *zone);
    // If clocks went forward earlier in the month, adding plain seconds for 14:00 lands on 15:00;
    // the time is then rebuilt as 14:00 on that date. Hours 24 to 31 are left out because they
    // have carried into the next day.
    if (wall.hour != hour % 24 && hour < 24) {
        pf::DateComponents exact = wall;
        exact.hour = hour;
        exact.minute = minute;
        exact.second = second;
        exact.fraction = 0;
        if (auto fixed = pf::Calendar::dateFromComponents(exact, *zone)) {
            seconds = *fixed;
        }
    }
    return pf::Date::dateWithTimeIntervalSinceReferenceDate(seconds);
}

// Writing.

ZWArchive::ZWArchive(std::string path) : mPath(std::move(path)) {}

// Finishes an archive that is still open, but its result is lost; call close to learn whether
// finishing worked.
ZWArchive::~ZWArchive() {
    if (mZip) {
        zipClose(static_cast<zipFile>(mZip), nullptr);
    }
}

bool ZWArchive::open() {
    if (mZip) {
        reportProgrammingError("Attempting open an archive which is already open");
        return false;
    }
    // APPEND_STATUS_CREATE starts an empty archive, replacing a file already at the path. Since
    // close clears the handle, opening the same object again starts over too.
    mZip = zipOpen64(mPath.c_str(), APPEND_STATUS_CREATE);
    return mZip != nullptr;
}

bool ZWArchive::writeFile(const std::string& filePath) {
    return writeFileAtPath(filePath, std::nullopt);
}

void ZWArchive::zipInfoSetDate(ZWArchiveDateFields& fields, const pf::Date& date) {
    auto c = pf::Calendar::components(date.timeIntervalSinceReferenceDate(), *pf::TimeZone::defaultTimeZone());
    fields.second = static_cast<unsigned>(c.second);
    fields.minute = static_cast<unsigned>(c.minute);
    fields.hour = static_cast<unsigned>(c.hour);
    fields.day = static_cast<unsigned>(c.day);
    // Calendar months run from 1 and the field from 0, so June is stored as 5. The year stays in
    // full; minizip takes off 1980 itself.
    fields.month = static_cast<unsigned>(c.month - 1);
    fields.year = static_cast<unsigned>(c.year);
}

namespace {

// `dosDate` stays 0, which makes minizip build the entry's date from `tmz_date`.
zip_fileinfo zipFileInfoOf(const ZWArchiveDateFields& date, std::uint32_t externalAttributes) {
    zip_fileinfo zi{};
    zi.tmz_date.tm_sec = date.second;
    zi.tmz_date.tm_min = date.minute;
    zi.tmz_date.tm_hour = date.hour;
    zi.tmz_date.tm_mday = date.day;
    zi.tmz_date.tm_mon = date.month;
    zi.tmz_date.tm_year = date.year;
    zi.external_fa = externalAttributes;
    return zi;
}

// The last argument asks for zip64 fields once the size reaches the 32-bit limit. It must be
// settled now because the local header is written before the data.
bool openEntry(zipFile zip, const std::string& name, const zip_fileinfo& zi, std::uint64_t size) {
    return zipOpenNewFileInZip64(zip, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION, size >= 0xffffffffull ? 1 : 0) == ZIP_OK;
}

} // namespace

bool ZWArchive::writeFileAtPath(const std::string& filePath, const std::optional<std::string>& fileName) {
    if (!mZip) {
        reportProgrammingError("Attempting to write to an archive which was never opened");
        return false;
    }
    Fd in(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        return false;
    }
    // Without a given name the entry gets the last path component, so its folders are not
    // recorded.
    std::string name = fileName ? *fileName : std::filesystem::path(filePath).filename().string();
    ZWArchiveDateFields date;
    std::uint32_t attributes = 0;
    struct stat st {};
    std::uint64_t size = 0;
    // Asks the open descriptor, not the path, so the date, mode and size belong to the file being
    // read.
    if (::fstat(in.get(), &st) == 0) {
        zipInfoSetDate(date, *pf::Date::dateWithTimeIntervalSince1970(static_cast<double>(st.st_mtim.tv_sec) +
                                                                      st.st_mtim.tv_nsec / 1e9));
        // Puts a regular-file Unix mode in the upper half, where unpacking looks for it: 0644
        // becomes 0x81A40000.
        attributes = (0x8000u + (st.st_mode & 0777u)) << 16;
        size = static_cast<std::uint64_t>(st.st_size);
    }
    auto zip = static_cast<zipFile>(mZip);
    if (!openEntry(zip, name, zipFileInfoOf(date, attributes), size)) {
        return false;
    }
    std::vector<char> block(kWriteBlock);
    bool ok = true;
    while (true) {
        ssize_t n = ::read(in.get(), block.data(), block.size());
        // A read interrupted by a signal is repeated instead of ending the entry.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (zipWriteInFileInZip(zip, block.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    // The close comes first so that it runs even after a failed read or write; otherwise the entry
    // would stay open in the archive.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

bool ZWArchive::writeData(const std::shared_ptr<pf::Data>& data, const std::string& filename) {
    if (!mZip || !data) {
        return false;
    }
    ZWArchiveDateFields date;
    zipInfoSetDate(date, *pf::Date::date());
    auto zip = static_cast<zipFile>(mZip);
    // With attributes 0 no Unix mode is recorded, so copyEntry leaves such a file with its
    // creation mode.
    if (!openEntry(zip, filename, zipFileInfoOf(date, 0), data->length())) {
        return false;
    }
    bool ok = true;
    std::string_view bytes = data->view();
    while (ok && !bytes.empty()) {
        // minizip takes the length as an unsigned int, so large data goes in pieces of at most 1
        // GiB: 2.5 GiB takes three calls. Empty data skips the loop and gives an empty entry.
        auto n = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        ok = zipWriteInFileInZip(zip, bytes.data(), n) == ZIP_OK;
        bytes.remove_prefix(n);
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

bool ZWArchive::close() {
    if (!mZip) {
        reportProgrammingError("[ZWArchive] Attempting to close an archive which was never opened");
        return false;
    }
    int result = zipClose(static_cast<zipFile>(mZip), nullptr);
    // Cleared even when zipClose fails, because the handle is gone either way and the destructor
    // must not close it again.
    mZip = nullptr;
    return result == ZIP_OK;
}

bool ZWArchive::createZipFileAtPath(const std::string& path, const std::vector<std::string>& filePaths) {
    ZWArchive archive(path);
    if (!archive.open()) {
        return false;
    }
    for (const auto& file : filePaths) {
        archive.writeFile(file);
    }
    // The result covers opening and finishing the archive; a file that cannot be opened is simply
    // left out.
    return archive.close();
}

bool ZWArchive::createZipFileAtPathWithContentsOfDirectory(const std::string& path, const std::string& directory) {
    ZWArchive archive(path);
    if (!archive.open()) {
        return false;
    }
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(directory, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Folders get no entry of their own. Unpacking makes them again from the file names, so an
        // empty folder is not recorded.
        if (it->is_directory(ec)) {
            continue;
        }
        // Names are relative to the directory and use "/": for "/tmp/src", the file
        // "/tmp/src/img/a.png" is stored as "img/a.png".
        std::string relative = std::filesystem::relative(it->path(), directory, ec).generic_string();
        archive.writeFileAtPath(it->path().string(), relative);
    }
    return archive.close();
}
