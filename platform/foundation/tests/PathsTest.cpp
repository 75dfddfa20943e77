/*
 * Runs the path and file helpers against a real file system, inside a temporary home that is put
 * in place when built and removed with its contents when it goes. The plain tests call a helper
 * and then look at the disk. The harder ones fork a child that writes until a limit on written
 * bytes stops it, wait for it, and inspect what the dead writer left; others lock a file to play a
 * writer still at work. A recurring subject is the hidden temporary beside a target: who may
 * remove it, and when.
 */
#include "platform/foundation/Paths.h"
#include "platform/base/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/WriteLimit.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace pf {
namespace {

TEST(PathsTest, DirectoriesLieUnderTheChosenHomeAndAreMadeOnDemand) {
    // The custom home lies inside this one, so that it is cleared away with it and the former home
    // comes back.
    TempHome outer;
    std::string home = outer.file("custom/");
    Paths::setHome(home);
    // The slash at the end is dropped, or paths built from the home would carry a double one.
    EXPECT_EQ(Paths::homeDirectory(), outer.file("custom"));
    // Building this table calls the getters, and that alone has to create the directories; the
    // loop then just looks.
    const std::pair<std::string, std::string> cases[] = {
        {Paths::libraryDirectory(), "/Library"},
        {Paths::cachesDirectory(), "/Library/Caches"},
        {Paths::preferencesDirectory(), "/Library/Preferences"},
        {Paths::documentsDirectory(), "/Documents"},
        {Paths::temporaryDirectory(), "/tmp"},
    };
    for (const auto& [path, tail] : cases) {
        EXPECT_EQ(path, outer.file("custom") + tail);
        EXPECT_TRUE(FileUtil::isDirectory(path)) << path;
    }
}

TEST(PathsTest, TempHomeSetsUpAndCleansAway) {
    std::string before = Paths::homeDirectory();
    std::string made;
    {
        TempHome home;
        made = home.path();
        EXPECT_EQ(Paths::homeDirectory(), made);
        for (const std::string& dir : {home.library(), home.caches(), home.documents(), home.tmp()})
            EXPECT_TRUE(FileUtil::isDirectory(dir)) << dir;
        EXPECT_EQ(UserDefaults::standard()->path().rfind(made, 0), 0u);
        {
            // Homes nest like a stack: this one gives way at the closing brace and the enclosing
            // home is current again, so they must be destroyed in reverse order.
            TempHome inner;
            EXPECT_EQ(Paths::homeDirectory(), inner.path());
        }
        EXPECT_EQ(Paths::homeDirectory(), made);
        // Leaves a nested tree, which a removal limited to empty directories would not manage.
        ASSERT_TRUE(FileUtil::createDirectories(home.file("Documents/a")));
        ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("Documents/a/b.txt"), "x"));
    }
    EXPECT_FALSE(FileUtil::exists(made));
    EXPECT_EQ(Paths::homeDirectory(), before);
}

TEST(PathsTest, FileHelpers) {
    TempHome home;
    std::string dir = home.file("a/b/c");
    EXPECT_TRUE(FileUtil::createDirectories(dir));
    EXPECT_TRUE(FileUtil::createDirectories(dir)); // already there
    EXPECT_TRUE(FileUtil::isDirectory(dir));

    std::string file = FileUtil::join(dir, "DeviceID");
    ASSERT_TRUE(FileUtil::writeFileAtomically(file, "0123"));
    EXPECT_TRUE(FileUtil::isRegularFile(file));
    EXPECT_FALSE(FileUtil::isDirectory(file));
    EXPECT_EQ(FileUtil::readFile(file), "0123");
    // The length is given because the constructor would otherwise stop at the zero byte; 3 + 1 + 5
    // make 9.
    ASSERT_TRUE(FileUtil::writeFileAtomically(file, std::string("new\0bytes", 9)));
    EXPECT_EQ(FileUtil::readFile(file), std::string("new\0bytes", 9));

    std::string error;
    EXPECT_FALSE(FileUtil::createDirectories(FileUtil::join(file, "below"), &error));
    EXPECT_NE(error.find("below"), std::string::npos) << error;

    std::string moved = home.file("moved");
    EXPECT_TRUE(FileUtil::move(file, moved));
    EXPECT_FALSE(FileUtil::exists(file));
    EXPECT_EQ(FileUtil::readFile(moved), std::string("new\0bytes", 9));
    EXPECT_FALSE(FileUtil::move(file, moved, &error));

    EXPECT_TRUE(FileUtil::remove(home.file("a")));
    EXPECT_FALSE(FileUtil::exists(home.file("a")));
    EXPECT_FALSE(FileUtil::remove(home.file("a"), &error));
    EXPECT_FALSE(FileUtil::readFile(home.file("a"), &error).has_value());
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(FileUtil::readFile(home.path()).has_value()); // a directory

    // No temporary files are left behind.
    EXPECT_TRUE(FileUtil::remove(moved));
    EXPECT_TRUE(FileUtil::remove(home.file("Documents")));
    EXPECT_TRUE(FileUtil::remove(home.file("Library")));
    EXPECT_TRUE(FileUtil::remove(home.file("tmp")));
    // rmdir refuses a directory that is not empty, so success proves that no stray temporary is
    // left at the top. The directory is made again right after, since the home object still refers
    // to it.
    EXPECT_EQ(::rmdir(home.path().c_str()), 0) << "the home should be empty now";
    ::mkdir(home.path().c_str(), 0700);
}

// Modification dates read on the clock's scale: seconds since 2001-01-01 GMT, fractions kept.
TEST(PathsTest, ModificationDateIsOnTheClocksScale) {
    TempHome home;
    const std::string file = home.file("stamped");
    ASSERT_TRUE(FileUtil::writeFileAtomically(file, "x"));
    auto written = FileUtil::modificationDate(file);
    ASSERT_TRUE(written.has_value());
    // The margin is wide because the epoch is what matters: a mix-up of 1970 and 2001 would be off
    // by 978307200 seconds.
    EXPECT_NEAR(*written, Clock::system()->now(), 60.0);

    // 2014-01-01 00:00:00.25 GMT: 1388534400.25 since 1970, 410227200.25 since 2001.
    struct timespec times[2] = {{1388534400, 250000000}, {1388534400, 250000000}};
    // The second entry is the modification time, the one read back. A quarter second has an exact
    // binary form, so nothing is lost to rounding.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_DOUBLE_EQ(*FileUtil::modificationDate(file), 410227200.25);
    EXPECT_FALSE(FileUtil::modificationDate(home.file("missing")).has_value());
}

std::vector<std::string> temporariesIn(const std::string& directory);

// A move that must not replace: onto a free name it moves; onto a file or a directory it answers false and leaves
// both sides as they were. The same holds across file systems (/dev/shm when it is one of its own).
TEST(PathsTest, MoveWithoutReplacingNeverTakesAnOccupiedName) {
    TempHome home;
    std::string shm = "/dev/shm";
    struct stat homeStat{}, shmStat{};
    // The second round is run when /dev/shm can be examined and written and sits on another
    // device. A rename cannot cross devices, so the move then has to go another way.
    bool crossDevice = ::stat(home.path().c_str(), &homeStat) == 0 && ::stat(shm.c_str(), &shmStat) == 0 &&
                       homeStat.st_dev != shmStat.st_dev && ::access(shm.c_str(), W_OK) == 0;
    std::vector<std::string> sourceDirs = {home.file("src")};
    if (crossDevice) {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char pattern[] = "/dev/shm/km-move-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        sourceDirs.push_back(pattern);
    }
    ASSERT_TRUE(FileUtil::createDirectories(home.file("src")));
    ASSERT_TRUE(FileUtil::createDirectories(home.file("dst/occupied-dir")));
    for (const std::string& dir : sourceDirs) {
        SCOPED_TRACE(dir);
        std::string from = FileUtil::join(dir, "movie.mp4");
        ASSERT_TRUE(FileUtil::writeFileAtomically(from, std::string("frames\0sound", 12), 0640));
        std::string error;

        // Made anew in each round, as the end of the loop removes it.
        ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("dst/occupied"), "old"));
        EXPECT_FALSE(FileUtil::moveWithoutReplacing(from, home.file("dst/occupied"), &error));
        EXPECT_NE(error.find("File exists"), std::string::npos) << error;
        EXPECT_EQ(FileUtil::readFile(home.file("dst/occupied")), "old");
        EXPECT_FALSE(FileUtil::moveWithoutReplacing(from, home.file("dst/occupied-dir"), &error));
        EXPECT_TRUE(FileUtil::isDirectory(home.file("dst/occupied-dir")));
        EXPECT_EQ(FileUtil::readFile(from), std::string("frames\0sound", 12));

        std::string to = home.file("dst/free.mp4");
        ASSERT_TRUE(FileUtil::moveWithoutReplacing(from, to, &error)) << error;
        EXPECT_FALSE(FileUtil::exists(from));
        EXPECT_EQ(FileUtil::readFile(to), std::string("frames\0sound", 12));
        // A move between devices ends in a new file, so the mode has to be carried over on
        // purpose.
        EXPECT_EQ(FileUtil::permissions(to), 0640u);
        EXPECT_TRUE(temporariesIn(home.file("dst")).empty());
        EXPECT_FALSE(FileUtil::moveWithoutReplacing(from, home.file("dst/again.mp4"), &error)); // nothing to move
        EXPECT_TRUE(FileUtil::remove(to));
        EXPECT_TRUE(FileUtil::remove(home.file("dst/occupied")));
    }
    if (crossDevice) {
        EXPECT_TRUE(FileUtil::remove(sourceDirs[1]));
    }
}

// Lists the names holding .tmp- in the order the directory yields them, which is unspecified, so
// an exact comparison suits a list of one at most. A directory that cannot be opened gives an
// empty list, the same answer as one without temporaries.
std::vector<std::string> temporariesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name).find(".tmp-") != std::string_view::npos) names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// A copy streams any size byte-equal, keeps the source's permission bits, never takes an occupied name and leaves
// no temporary behind, whatever the failure.
TEST(PathsTest, CopyMakesAWholeNewFileOrNothing) {
    TempHome home;
    ASSERT_TRUE(FileUtil::createDirectories(home.file("dst/occupied-dir")));
    // 307207 bytes are not a multiple of a power-of-two buffer, so the last piece comes up short.
    // The pattern repeats after 251 bytes, a prime, so a block doubled or out of place shows in
    // the comparison.
    std::string movie(300 * 1024 + 7, '\0');
    for (size_t i = 0; i < movie.size(); ++i) movie[i] = char(i * 31 % 251);
    const std::string from = home.file("movie.mp4");
    ASSERT_TRUE(FileUtil::writeFileAtomically(from, movie, 0640));
    ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("dst/occupied"), "old"));
    ASSERT_TRUE(FileUtil::createDirectories(home.file("a-directory")));

    std::string error;
    ASSERT_TRUE(FileUtil::copy(from, home.file("dst/copy.mp4"), &error)) << error;
    EXPECT_EQ(FileUtil::readFile(home.file("dst/copy.mp4")), movie);
    EXPECT_EQ(FileUtil::permissions(home.file("dst/copy.mp4")), 0640u);
    EXPECT_EQ(FileUtil::readFile(from), movie);
    ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("empty"), ""));
    ASSERT_TRUE(FileUtil::copy(home.file("empty"), home.file("dst/empty"), &error)) << error;
    EXPECT_EQ(FileUtil::readFile(home.file("dst/empty")), "");

    // The rows rely on what came before: dst/copy.mp4 is occupied because the copy above made it.
    // Two rows aim at new.mp4 with an unusable source, and a check after the loop sees that
    // neither created it.
    struct Case {
        std::string from, to, reason;
    } failures[] = {
        {from, home.file("dst/occupied"), "File exists"},
        {from, home.file("dst/occupied-dir"), "File exists"},
        {from, home.file("dst/copy.mp4"), "File exists"},
        {home.file("missing.mp4"), home.file("dst/new.mp4"), "No such file"},
        {home.file("a-directory"), home.file("dst/new.mp4"), "Is a directory"},
        {from, home.file("no-such-dir/new.mp4"), "No such file"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        // Cleared so that text from the row before cannot satisfy this one.
        error.clear();
        EXPECT_FALSE(FileUtil::copy(c.from, c.to, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(FileUtil::readFile(home.file("dst/occupied")), "old");
    EXPECT_TRUE(FileUtil::isDirectory(home.file("dst/occupied-dir")));
    EXPECT_EQ(FileUtil::readFile(home.file("dst/copy.mp4")), movie);
    EXPECT_FALSE(FileUtil::exists(home.file("dst/new.mp4")));
    EXPECT_TRUE(temporariesIn(home.file("dst")).empty());
    EXPECT_TRUE(temporariesIn(home.path()).empty());
}

// A process killed in the middle of a write leaves the target as it was; one killed between creating its temporary
// and renaming it leaves the temporary behind, and the next write of the same target removes it.
TEST(PathsTest, AWriteRemovesTheTemporariesOfAWriterThatWasKilled) {
    TempHome home;
    const std::string dir = home.file("Library/Killed");
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    const std::string target = FileUtil::join(dir, "authorization.plist");
    ASSERT_TRUE(FileUtil::writeFileAtomically(target, "old", 0600));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child tries to write 8 MiB under a limit of 1 MiB, so it is stopped before the rename.
    // Reaching _exit would mean the limit had not worked, and the status would show it.
    if (child == 0) {
        endInAWriteOnLimit();
        limitWrites(0, 1 << 20);
        (void)FileUtil::writeFileAtomically(target, std::string(8 << 20, 's'), 0600);
        ::_exit(0);
    }
    int status = 0;
    // Nothing is looked at until the child is gone, since its lock goes with it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(endedInAWrite(status)) << status;
    EXPECT_EQ(FileUtil::readFile(target), "old");
    // An older crash's leftover, with a name of the same form, and a file of another target, both kept apart.
    ASSERT_TRUE(FileUtil::writeFileAtomically(FileUtil::join(dir, ".authorization.plist.tmp-0123456789ab"), "x"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(FileUtil::join(dir, ".other.plist.tmp-0123456789ab"), "y"));
    EXPECT_FALSE(temporariesIn(dir).empty());

    ASSERT_TRUE(FileUtil::writeFileAtomically(target, "new", 0600));
    EXPECT_EQ(FileUtil::readFile(target), "new");
    EXPECT_EQ(FileUtil::permissions(target), 0600u);
    // The list is exact: whatever this target had is gone, the planted leftover included, and the
    // other target's file stays.
    EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{".other.plist.tmp-0123456789ab"});
}

// Without the flushes a write still takes the target's place whole: a reader meanwhile, and a reader after the
// writer is killed, see one version or another, never a part, and the next write clears the writer's temporary.
TEST(PathsTest, AWriteWithoutFlushesNeverShowsAPart) {
    TempHome home;
    const std::string dir = home.file("Library/Caches/pictures");
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    const std::string target = FileUtil::join(dir, "picture");
    const size_t size = 4 << 20;
    // The last argument turns the flushes off. A first version is put down so that the reader
    // finds a file from the start.
    ASSERT_TRUE(FileUtil::writeFileAtomically(target, std::string(size, 'o'), std::nullopt, nullptr, false));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        endInAWriteOnLimit();
        // Each version is one letter repeated, so a mixture of two gives itself away. The loop has
        // no end, so the parent must stop the child.
        for (char c = 'a';; c = c == 'z' ? 'a' : char(c + 1))
            (void)FileUtil::writeFileAtomically(target, std::string(size, c), std::nullopt, nullptr, false);
    }
    auto whole = [&](const std::optional<std::string>& bytes) {
        // The size is compared before front() is called, which must not happen on an empty string.
        return bytes && bytes->size() == size && bytes->find_first_not_of(bytes->front()) == std::string::npos;
    };
    std::set<char> seen;
    bool part = false;
    EXPECT_TRUE(waitInRealTime(
        [&] {
            auto bytes = FileUtil::readFile(target);
            part = !whole(bytes);
            // A failed read leaves bytes without a value, so it is dereferenced after the test for
            // a part.
            if (!part) seen.insert(bytes->front());
            return part || seen.size() >= 3;
        },
        realTimeSafetyLimit(), 0));
    EXPECT_FALSE(part);
    // Stopped in the middle of its next write.
    EXPECT_TRUE(limitWrites(child, size / 2));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(endedInAWrite(status)) << status;
    // Three are waited for, but two suffice to show that the target was changing while it was
    // read.
    EXPECT_GE(seen.size(), 2u);
    EXPECT_TRUE(whole(FileUtil::readFile(target)));

    ASSERT_TRUE(FileUtil::writeFileAtomically(target, "new", std::nullopt, nullptr, false));
    EXPECT_EQ(FileUtil::readFile(target), "new");
    EXPECT_TRUE(temporariesIn(dir).empty());
}

// A writer of new files killed at any moment leaves each of them whole or absent, and nothing else: a file has no
// name in the directory until it is complete.
TEST(PathsTest, AWriterOfNewFilesKilledLeavesWholeFilesOnly) {
    TempHome home;
    const std::string dir = home.file("Library/Caches/new");
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    const size_t size = 8 << 20;
    const std::string contents(size, 'w');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        endInAWriteOnLimit();
        // The names are new each time, f0, f1 and so on, so no write replaces a file, and the last
        // argument spares the search for leftovers.
        for (int n = 0;; ++n)
            (void)FileUtil::writeFileAtomically(FileUtil::join(dir, "f" + std::to_string(n)), contents, std::nullopt,
                                                nullptr, false, false);
    }
    // Skipping a leading dot leaves out the entries for the directory and its parent along with
    // hidden temporaries, so this counts target names.
    auto count = [&] {
        size_t files = 0;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* entry = ::readdir(d))
                files += entry->d_name[0] != '.';
            ::closedir(d);
        }
        return files;
    };
    // Once a third file is there, stopped in the middle of its next one.
    EXPECT_TRUE(waitForEntries(dir, [&] { return count() >= 3; })) << "the writer made fewer than 3 files";
    EXPECT_TRUE(limitWrites(child, size / 2));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(endedInAWrite(status)) << status;
    EXPECT_GE(count(), 3u);
    EXPECT_TRUE(temporariesIn(dir).empty());
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            if (entry->d_name[0] == '.') continue;
            // The full 8 MiB are compared, so a file cut short or padded with zeros would show.
            auto bytes = FileUtil::readFile(FileUtil::join(dir, entry->d_name));
            EXPECT_TRUE(bytes && *bytes == contents) << entry->d_name;
        }
        ::closedir(d);
    }
}

// A directory's one-time sweep removes the leftovers of killed writers of any target, and nothing else.
TEST(PathsTest, ASweepRemovesEveryDeadWritersTemporaryOnly) {
    TempHome home;
    const std::string dir = home.file("Library/Caches/sweep");
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    // The form swept is a dot, a name, .tmp- and twelve characters. The first four kept names miss
    // it: no such mark at all, too short an ending, no leading dot, no name before the mark. The
    // last has the right form and is spared through its lock, so it must stay last for back() to
    // pick it.
    const std::vector<std::string> dead = {".a.tmp-0123456789ab", ".picture.png.tmp-aaaaaaaaaaaa"};
    const std::vector<std::string> kept = {"plain", ".a.tmp-short", "b.tmp-0123456789ab", ".tmp-0123456789ab",
                                           ".held.tmp-bbbbbbbbbbbb"};
    for (const auto& name : dead)
        ASSERT_TRUE(FileUtil::writeFileAtomically(FileUtil::join(dir, name), "x"));
    for (const auto& name : kept)
        ASSERT_TRUE(FileUtil::writeFileAtomically(FileUtil::join(dir, name), "y"));
    const int held = ::open(FileUtil::join(dir, kept.back()).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock belongs to the open file description, so this lock counts against the sweep although
    // both run in one process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    FileUtil::removeStaleTemporaries(dir);
    for (const auto& name : dead)
        EXPECT_FALSE(FileUtil::exists(FileUtil::join(dir, name))) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(FileUtil::exists(FileUtil::join(dir, name))) << name;
    ::close(held);

    // A write told not to look leaves a dead writer's temporary of its own target.
    const std::string target = FileUtil::join(dir, "a");
    // The first dead name is a leftover of exactly the target a, which an ordinary write of it
    // would clear.
    ASSERT_TRUE(FileUtil::writeFileAtomically(FileUtil::join(dir, dead.front()), "x"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(target, "new", std::nullopt, nullptr, false, false));
    EXPECT_EQ(FileUtil::readFile(target), "new");
    EXPECT_TRUE(FileUtil::exists(FileUtil::join(dir, dead.front())));
}

// A sweep running beside writers in the same folder never takes a temporary that is about to get its name: every
// write, plain or a copy, lands whole.
TEST(PathsTest, ASweepBesideWritersLosesNoWrite) {
    TempHome home;
    const std::string dir = home.file("Library/Caches/busy");
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    const std::string source = FileUtil::join(dir, "source");
    ASSERT_TRUE(FileUtil::writeFileAtomically(source, "copied"));
    std::atomic<bool> done{false};
    std::thread sweeper([&] {
        while (!done) FileUtil::removeStaleTemporaries(dir);
    });
    // Failures are counted, not asserted inside the loop: a return before join() would destroy a
    // joinable thread and end the process.
    int failedWrites = 0, failedCopies = 0;
    for (int i = 0; i < 1500; ++i) {
        // Seven names take turns, so after the first round the writes replace files.
        const std::string name = FileUtil::join(dir, "picture" + std::to_string(i % 7));
        if (!FileUtil::writeFileAtomically(name, std::to_string(i), std::nullopt, nullptr, false, false))
            ++failedWrites;
        // Copies need a fresh name each time, since an occupied one is refused. Every fifth round
        // makes one, 300 in all.
        const std::string copy = FileUtil::join(dir, "copy" + std::to_string(i));
        if (i % 5 == 0 && !FileUtil::copy(source, copy)) ++failedCopies;
    }
    // Set before join(), or the sweeper would run on and the join would not return.
    done = true;
    sweeper.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(failedCopies, 0);
    // picture0 is last written at 1498, the highest multiple of 7 below 1500.
    EXPECT_EQ(FileUtil::readFile(FileUtil::join(dir, "picture0")), "1498");
}

// A temporary whose writer is still at work (it holds the lock) is left alone.
TEST(PathsTest, AWriteKeepsTheTemporaryOfAWriterAtWork) {
    TempHome home;
    const std::string target = home.file("Documents/shared.txt");
    // The name has the form of a leftover of shared.txt, so the lock is what protects it. While it
    // is held, a write goes through and leaves the file; once the descriptor is closed, the next
    // write removes it.
    const std::string busy = home.file("Documents/.shared.txt.tmp-aaaaaaaaaaaa");
    const int fd = ::open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_TRUE(FileUtil::writeFileAtomically(target, "mine"));
    EXPECT_TRUE(FileUtil::exists(busy));
    ::close(fd);
    ASSERT_TRUE(FileUtil::writeFileAtomically(target, "again"));
    EXPECT_FALSE(FileUtil::exists(busy));
    EXPECT_EQ(FileUtil::readFile(target), "again");
}

TEST(PathsTest, JoinAndDirectoryOf) {
    // One slash joins the parts whether neither, one or both bring one, and an empty part adds
    // none.
    const std::tuple<std::string, std::string, std::string> joins[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a"},
    };
    for (const auto& [dir, name, expected] : joins)
        EXPECT_EQ(FileUtil::join(dir, name), expected);
    // A path at the top keeps the root as its directory, and a bare name lies in the current one.
    const std::pair<std::string, std::string> dirs[] = {{"a/b/c", "a/b"}, {"/top", "/"}, {"bare", "."}};
    for (const auto& [path, expected] : dirs)
        EXPECT_EQ(FileUtil::directoryOf(path), expected);
}

} // namespace
} // namespace pf
