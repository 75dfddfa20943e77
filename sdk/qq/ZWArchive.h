#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {
class Data;
class Date;
class Error;
} // namespace pf

// Errors of opening an archive for unpacking.
inline constexpr const char* kZWArchiveErrorDomain = "ZWArchiveErrorDomain";

// Unpacking refuses an entry that declares, or turns out to hold, more than this many bytes, and an archive
// whose entries together hold more than kZWArchiveMaxTotalSize bytes.
inline constexpr std::uint64_t kZWArchiveMaxEntrySize = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kZWArchiveMaxTotalSize = 1024ull * 1024 * 1024;

// The archive's global information.
struct ZWArchiveZipInfo {
    std::uint64_t numberOfEntries = 0;
    std::uint32_t commentSize = 0;
};

// Date fields of an entry: month 0..11, full year.
struct ZWArchiveDateFields {
    unsigned second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0;
};

// One entry's information, as the archive records it.
struct ZWArchiveFileInfo {
    std::uint32_t versionMadeBy = 0;
    std::uint32_t versionNeeded = 0;
    std::uint32_t flags = 0;
    std::uint32_t compressionMethod = 0;
    std::uint32_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t nameSize = 0;
    std::uint32_t extraSize = 0;
    std::uint32_t commentSize = 0;
    std::uint32_t diskNumberStart = 0;
    std::uint32_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    ZWArchiveDateFields date;
};

// Told about an unpacking as it goes; every operation is optional.
class ZWArchiveDelegate {
public:
    virtual ~ZWArchiveDelegate() = default;
    virtual void zipArchiveWillUnzipArchiveAtPathZipInfo(const std::string& /*path*/, const ZWArchiveZipInfo&) {}
    virtual void zipArchiveWillUnzipFileAtIndexTotalFilesArchivePathFileInfo(std::uint64_t /*index*/,
                                                                             std::uint64_t /*totalFiles*/,
                                                                             const std::string& /*archivePath*/,
                                                                             const ZWArchiveFileInfo&) {}
    virtual void zipArchiveDidUnzipFileAtIndexTotalFilesArchivePathFileInfo(std::uint64_t /*index*/,
                                                                            std::uint64_t /*totalFiles*/,
                                                                            const std::string& /*archivePath*/,
                                                                            const ZWArchiveFileInfo&) {}
    virtual void zipArchiveDidUnzipArchiveAtPathZipInfoUnzippedPath(const std::string& /*path*/,
                                                                    const ZWArchiveZipInfo&,
                                                                    const std::string& /*unzippedPath*/) {}
};

// Unpacks zip archives into folders and writes new ones (minizip).
//
// Unpacking never writes outside the destination: an entry named with "..", an absolute path or a drive
// prefix, a symbolic link entry, an entry over the size caps, and any read or CRC error fail the whole
// unpacking (what was written before stays). Links already inside the destination are never followed.
// Permissions are masked with 0777.
class ZWArchive {
public:
    static bool unzipFileAtPath(const std::string& path, const std::string& destination);
    static bool unzipFileAtPath(const std::string& path, const std::string& destination, ZWArchiveDelegate* delegate);
    static bool unzipFileAtPath(const std::string& path, const std::string& destination, bool overwrite,
                                const std::optional<std::string>& password, std::shared_ptr<pf::Error>* error,
                                ZWArchiveDelegate* delegate = nullptr);

    static bool createZipFileAtPath(const std::string& path, const std::vector<std::string>& filePaths);
    static bool createZipFileAtPathWithContentsOfDirectory(const std::string& path, const std::string& directory);

    // The DOS date and time in the device's time zone.
    static std::shared_ptr<pf::Date> _dateWithMSDOSFormat(std::uint32_t msdosDateTime);

    explicit ZWArchive(std::string path);
    ~ZWArchive();
    ZWArchive(const ZWArchive&) = delete;
    ZWArchive& operator=(const ZWArchive&) = delete;

    const std::string& path() const { return mPath; }
    bool open();
    bool writeFile(const std::string& filePath);
    bool writeFileAtPath(const std::string& filePath, const std::optional<std::string>& fileName);
    bool writeData(const std::shared_ptr<pf::Data>& data, const std::string& filename);
    static void zipInfoSetDate(ZWArchiveDateFields& fields, const pf::Date& date);
    bool close();

private:
    std::string mPath;
    void* mZip = nullptr;
};
