/*
 * Packs and unpacks zip files in a temporary home and compares the results on disk. Archives come
 * from three sources: the class under test, the system's zip command, and writeArchive, which uses
 * minizip directly to make entries the other two would not produce. Most tests unpack `archive`
 * into `dest` and read the files back, while Recorder logs the order of the delegate calls. The
 * tests run shell commands, so zip and unzip have to be installed.
 */
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/TempHome.h"
#include "sdk/qq/ZWArchive.h"

namespace {

using pf::FileUtil;

// One entry of a hand-made archive. A raw entry is stored as given, with the CRC and the size it declares.
struct RawEntry {
    std::string name;
    std::string content;
    // The upper 16 bits carry the Unix mode, which is why the tests shift modes left by 16.
    std::uint32_t externalAttributes = 0;
    std::uint32_t dosDate = 0;
    bool raw = false;
    std::uint32_t crc = 0;
    // Reaches the archive only through the raw close; for other entries minizip works out the size
    // itself. A value of 0xffffffff or more also switches the entry to zip64.
    std::uint64_t declaredSize = 0;
};

// An ASSERT inside a helper returns from the helper alone, which is also why it has to return
// void. The calling test carries on after such a failure.
void writeArchive(const std::string& path, const std::vector<RawEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& e : entries) {
        zip_fileinfo zi{};
        zi.dosDate = e.dosDate;
        zi.external_fa = e.externalAttributes;
        // A 32-bit size field cannot hold such sizes: 4 GiB is 4294967296, one more than
        // 0xffffffff, so that case gets 1.
        int zip64 = e.declaredSize >= 0xffffffffull ? 1 : 0;
        // Raw mode makes minizip write the bytes untouched and leave the CRC and size to the
        // closing call. Method 0 marks them as stored, so the reader takes them as they are. Other
        // entries are deflated.
        ASSERT_EQ(zipOpenNewFileInZip2_64(zip, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                          e.raw ? 0 : Z_DEFLATED, e.raw ? 0 : Z_DEFAULT_COMPRESSION, e.raw ? 1 : 0,
                                          zip64),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())), ZIP_OK);
        if (e.raw) {
            // The size and CRC written here need not match the content, which lets a test declare
            // 2 bytes for a 4-byte entry.
            ASSERT_EQ(zipCloseFileInZipRaw64(zip, e.declaredSize, e.crc), ZIP_OK);
        } else {
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// A missing file gives a marker text, so a failed comparison shows that the file was absent and
// not just empty.
std::string read(const std::string& path) {
    return FileUtil::readFile(path).value_or("<missing>");
}

void write(const std::string& path, const std::string& contents) {
    FileUtil::createDirectories(FileUtil::directoryOf(path));
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, contents));
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

// Keeps the delegate calls in one list, so a single comparison checks their order, indexes and
// totals. For the destination only the last path part is kept, since the temporary home differs
// between runs.
struct Recorder : ZWArchiveDelegate {
    std::vector<std::string> calls;
    void zipArchiveWillUnzipArchiveAtPathZipInfo(const std::string&, const ZWArchiveZipInfo& info) override {
        calls.push_back("willArchive " + std::to_string(info.numberOfEntries));
    }
    void zipArchiveWillUnzipFileAtIndexTotalFilesArchivePathFileInfo(std::uint64_t index, std::uint64_t total,
                                                                     const std::string&,
                                                                     const ZWArchiveFileInfo&) override {
        calls.push_back("will " + std::to_string(index) + "/" + std::to_string(total));
    }
    void zipArchiveDidUnzipFileAtIndexTotalFilesArchivePathFileInfo(std::uint64_t index, std::uint64_t total,
                                                                    const std::string&,
                                                                    const ZWArchiveFileInfo&) override {
        calls.push_back("did " + std::to_string(index) + "/" + std::to_string(total));
    }
    void zipArchiveDidUnzipArchiveAtPathZipInfoUnzippedPath(const std::string&, const ZWArchiveZipInfo&,
                                                            const std::string& destination) override {
        calls.push_back("didArchive " + destination.substr(destination.rfind('/') + 1));
    }
};

class QQZipArchiveTest : public ::testing::Test {
protected:
    pf::TempHome home;
    // Both paths are built from `home`, so `home` has to stay declared before them: members are
    // initialised in the order of declaration.
    std::string archive = home.file("a.zip");
    std::string dest = home.file("out");
};

TEST_F(QQZipArchiveTest, OurArchiveUnpacksFoldersAndFilesAndUnzipReadsIt) {
    write(home.file("src/config.json"), "{\"version\":\"1\"}");
    write(home.file("src/js/a.js"), "var a = 1;");
    ASSERT_TRUE(ZWArchive::createZipFileAtPathWithContentsOfDirectory(archive, home.file("src")));
    // Sorting makes the check independent of the order in which the folder was walked.
    EXPECT_EQ(run("unzip -Z1 " + archive + " | sort > " + home.file("list")), 0);
    EXPECT_EQ(read(home.file("list")), "config.json\njs/a.js\n"); // no entry for the folder itself
    EXPECT_EQ(run("unzip -tq " + archive + " > /dev/null"), 0);

    ASSERT_TRUE(ZWArchive::unzipFileAtPath(archive, dest));
    EXPECT_EQ(read(dest + "/config.json"), "{\"version\":\"1\"}");
    EXPECT_EQ(read(dest + "/js/a.js"), "var a = 1;");
}

TEST_F(QQZipArchiveTest, DebianZipArchiveWithFolderEntriesUnpacks) {
    write(home.file("src/js/a.js"), "a");
    write(home.file("src/config.json"), "c");
    ASSERT_EQ(run("cd " + home.file("src") + " && zip -q -r " + archive + " js/ js/a.js config.json"), 0);
    Recorder recorder;
    ASSERT_TRUE(ZWArchive::unzipFileAtPath(archive, dest, &recorder));
    EXPECT_TRUE(FileUtil::isDirectory(dest + "/js"));
    EXPECT_EQ(read(dest + "/js/a.js"), "a");
    EXPECT_EQ(read(dest + "/config.json"), "c");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"willArchive 3", "will 0/3", "did 0/3", "will 1/3", "did 1/3",
                                                        "will 2/3", "did 2/3", "didArchive out"}));
}

TEST_F(QQZipArchiveTest, BackslashSeparatorsLandLikeSlashes) {
    // Each doubled backslash is one backslash in the stored name, so the first entry is called
    // js\sub\b.js.
    writeArchive(archive, {{"js\\sub\\b.js", "b"}, {"js/c.js", "c"}});
    ASSERT_TRUE(ZWArchive::unzipFileAtPath(archive, dest));
    EXPECT_EQ(read(dest + "/js/sub/b.js"), "b");
    EXPECT_EQ(read(dest + "/js/c.js"), "c");
}

TEST_F(QQZipArchiveTest, OverwriteOffKeepsExistingFileWithoutDidCall) {
    writeArchive(archive, {{"keep.txt", "new"}, {"fresh.txt", "fresh"}});
    write(dest + "/keep.txt", "old");
    Recorder recorder;
    // The false turns overwriting off. The call still answers true, because a skipped file does
    // not count as a failure.
    ASSERT_TRUE(ZWArchive::unzipFileAtPath(archive, dest, false, std::nullopt, nullptr, &recorder));
    EXPECT_EQ(read(dest + "/keep.txt"), "old");
    EXPECT_EQ(read(dest + "/fresh.txt"), "fresh");
    // The skipped entry is not counted: the next one takes its index.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"willArchive 2", "will 0/2", "will 0/2", "did 0/2", "didArchive out"}));
    // The short form overwrites, so the same archive now replaces the old text.
    ASSERT_TRUE(ZWArchive::unzipFileAtPath(archive, dest));
    EXPECT_EQ(read(dest + "/keep.txt"), "new");
}

TEST_F(QQZipArchiveTest, MissingArchiveAnswersMinusOne) {
    std::shared_ptr<pf::Error> error;
    EXPECT_FALSE(ZWArchive::unzipFileAtPath(home.file("none.zip"), dest, true, std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "ZWArchiveErrorDomain");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), "failed to open zip file");
}

TEST_F(QQZipArchiveTest, DosDatesAndModesAreApplied) {
    // DOS dates carry no time zone, so the default zone is pinned to make the expected timestamps
    // the same on every machine.
    pf::TimeZone::setDefault("UTC");
    // 2013-05-17 10:20:30
    std::uint32_t dos = ((2013u - 1980u) << 25) | (5u << 21) | (17u << 16) | (10u << 11) | (20u << 5) | 15u;
    // The lowest five bits count seconds in steps of two: 15 stands for 30 seconds. Years count
    // from 1980, so 2013 is stored as 33.
    EXPECT_DOUBLE_EQ(ZWArchive::_dateWithMSDOSFormat(dos)->timeIntervalSince1970(), 1368786030.0);
    // Octal 0104777 is a regular file (0100000) with the set-user-id bit (04000) and mode 777. The
    // folder comes first, so writing dir/f afterwards would change the folder's time unless it
    // were set again at the end.
    writeArchive(archive, {{"dir/", "", 0, dos}, {"dir/f", "x", (0104777u << 16), dos}});
    ASSERT_TRUE(ZWArchive::unzipFileAtPath(archive, dest));
    struct stat st {};
    ASSERT_EQ(::stat((dest + "/dir/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u); // set-user-id dropped
    EXPECT_EQ(st.st_mtim.tv_sec, 1368786030);
    ASSERT_EQ(::stat((dest + "/dir").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1368786030); // restored after the file was written into it
    // The default zone is shared by the process, so the override is taken off for the tests that
    // follow.
    pf::TimeZone::setDefault(std::shared_ptr<pf::TimeZone>());
}

TEST_F(QQZipArchiveTest, WriterStoresDatesModesAndData) {
    write(home.file("f.txt"), "text");
    ::chmod(home.file("f.txt").c_str(), 0640);
    {
        // Calls out of order, an absent file and null data are answered with false. The entries
        // written between them still read back intact below, so a refused call does not spoil an
        // archive that is being written.
        ZWArchive zip(archive);
        EXPECT_FALSE(zip.writeFile(home.file("f.txt"))); // not open
        EXPECT_FALSE(zip.close());
        ASSERT_TRUE(zip.open());
        EXPECT_FALSE(zip.open());
        EXPECT_TRUE(zip.writeFile(home.file("f.txt")));
        EXPECT_FALSE(zip.writeFile(home.file("absent")));
        EXPECT_TRUE(zip.writeData(pf::Data::create(std::string_view("data")), "d/bytes"));
        EXPECT_FALSE(zip.writeData(nullptr, "n"));
        EXPECT_TRUE(zip.close());
    }
    ASSERT_EQ(run("cd " + home.path() + " && unzip -q -o " + archive + " -d unz"), 0);
    EXPECT_EQ(read(home.file("unz/f.txt")), "text");
    EXPECT_EQ(read(home.file("unz/d/bytes")), "data");
    // The mode 0640 set before packing has to survive both the system's unzip and our own
    // unpacking.
    EXPECT_EQ(FileUtil::permissions(home.file("unz/f.txt")).value_or(0), 0640u);
    ASSERT_TRUE(ZWArchive::unzipFileAtPath(archive, dest));
    EXPECT_EQ(FileUtil::permissions(dest + "/f.txt").value_or(0), 0640u);
    EXPECT_EQ(read(dest + "/d/bytes"), "data");
    // Only the file name is stored, without the folders of the temporary home, as the listing
    // shows.
    ASSERT_TRUE(ZWArchive::createZipFileAtPath(home.file("b.zip"), {home.file("f.txt")}));
    EXPECT_EQ(run("unzip -Z1 " + home.file("b.zip") + " > " + home.file("list")), 0);
    EXPECT_EQ(read(home.file("list")), "f.txt\n");
}

// Hostile archives answer NO and write nothing outside the destination.
TEST_F(QQZipArchiveTest, HostileEntriesAreRefused) {
    // This is a sibling of `dest`, so "../x" unpacked without a check would land exactly here.
    std::string outside = home.file("x");
    struct Case {
        const char* label;
        std::vector<RawEntry> entries;
    };
    // Octal 0120777 is the mode of a symbolic link; the content of such an entry is the path it
    // points to.
    const std::uint32_t link = 0120777u << 16;
    std::vector<Case> cases = {
        {"dot-dot", {{"../x", "evil"}}},
        {"absolute", {{outside, "evil"}}},
        {"inner dot-dot", {{"a/../../x", "evil"}}},
        {"backslash dot-dot", {{"..\\x", "evil"}}},
        {"drive", {{"C:x", "evil"}}},
        {"link then file", {{"l", home.path(), link, 0, true, 0, 0}, {"l/x", "evil"}}},
        {"link deflated", {{"l", home.path(), link}, {"l/x", "evil"}}},
        {"bad crc", {{"x", "evil", 0, 0, true, 1234, 4}}},
        {"declared 4 GiB", {{"x", "evil", 0, 0, true, 0, 4ull << 30}}},
        {"declared too short", {{"x", "evil", 0, 0, true, 0, 2}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (auto& e : c.entries) {
            // Fills in the true length for raw entries that leave both CRC and size at 0, such as
            // the stored link, whose size is the length of the home path. The entries with a CRC
            // of 1234, or with a declared size of 2 or 4 GiB, keep their values.
            if (e.raw && e.crc == 0 && e.declaredSize == 0 && !e.content.empty()) {
                e.declaredSize = e.content.size();
            }
        }
        writeArchive(archive, c.entries);
        EXPECT_FALSE(ZWArchive::unzipFileAtPath(archive, dest));
        EXPECT_FALSE(FileUtil::exists(outside));
        EXPECT_FALSE(FileUtil::exists(dest + "/x"));
        struct stat st {};
        // lstat looks at the link itself. A plain stat would follow it, and a link with no target
        // would look as if nothing had been made.
        EXPECT_NE(::lstat((dest + "/l").c_str(), &st), 0); // no link is made
        // Each case starts without a destination, so a leftover from one cannot change the result
        // of the next.
        FileUtil::remove(dest);
    }
}

TEST_F(QQZipArchiveTest, LinkAlreadyInDestinationIsNotFollowed) {
    FileUtil::createDirectories(dest);
    FileUtil::createDirectories(home.file("elsewhere"));
    ASSERT_EQ(::symlink(home.file("elsewhere").c_str(), (dest + "/sub").c_str()), 0);
    // The target does not exist, so writing through this link would create it; that is what the
    // check on `target` looks for.
    ASSERT_EQ(::symlink(home.file("target").c_str(), (dest + "/file").c_str()), 0);
    writeArchive(archive, {{"file", "replaced"}, {"sub/x", "evil"}});
    // Entries are handled in order: `file` is replaced first, then sub/x is refused because `sub`
    // is a link. The whole call answers false, yet the first file stays in place.
    EXPECT_FALSE(ZWArchive::unzipFileAtPath(archive, dest));
    EXPECT_FALSE(FileUtil::exists(home.file("elsewhere/x")));
    EXPECT_FALSE(FileUtil::exists(home.file("target")));
    EXPECT_EQ(read(dest + "/file"), "replaced"); // the link itself was replaced by a plain file
}

TEST_F(QQZipArchiveTest, TruncatedOrCorruptArchivesAnswerNo) {
    std::string content(5000, 'z');
    writeArchive(archive, {{"a.txt", content}, {"b.txt", content}});
    std::string bytes = read(archive);
    // The values are bytes dropped from the end. The closing record of a zip without a comment is
    // 22 bytes, so 10 cuts into it, and 30 removes it together with part of the central directory.
    // The last value leaves just the first 60 bytes.
    for (std::size_t cut : {std::size_t(10), std::size_t(30), bytes.size() / 2, bytes.size() - 60}) {
        SCOPED_TRACE(cut);
        write(home.file("cut.zip"), bytes.substr(0, bytes.size() - cut));
        EXPECT_FALSE(ZWArchive::unzipFileAtPath(home.file("cut.zip"), dest));
        FileUtil::remove(dest);
    }
    // A flipped byte inside the compressed data of the first entry.
    std::string flipped = bytes;
    // A local header has 30 fixed bytes and the name a.txt adds 5, so offset 40 lies beyond them.
    // XOR with a nonzero value always changes the byte.
    flipped[40] = static_cast<char>(flipped[40] ^ 0x55);
    write(home.file("flip.zip"), flipped);
    EXPECT_FALSE(ZWArchive::unzipFileAtPath(home.file("flip.zip"), dest));
    EXPECT_FALSE(FileUtil::exists(dest + "/a.txt")); // the partial file is removed
}

// Debian's minizip is built without decryption: an encrypted entry fails the unpacking, password or not.
TEST_F(QQZipArchiveTest, EncryptedEntryAnswersNo) {
    write(home.file("src/s.txt"), "secret");
    ASSERT_EQ(run("cd " + home.file("src") + " && zip -q -P pw " + archive + " s.txt"), 0);
    EXPECT_FALSE(ZWArchive::unzipFileAtPath(archive, dest));
    // Handing over the right password must not change the outcome, and no partial s.txt may
    // remain.
    EXPECT_FALSE(ZWArchive::unzipFileAtPath(archive, dest, true, std::string("pw"), nullptr));
    EXPECT_FALSE(FileUtil::exists(dest + "/s.txt"));
}

} // namespace
