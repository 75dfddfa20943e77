#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

// Small file helpers for plain code. Failures answer false / nullopt and, when `error` is given, a text
// naming the path and the system's reason.
class FileUtil {
public:
    FileUtil() = delete;

    static bool exists(const std::string& path);
    static bool isDirectory(const std::string& path);
    static bool isRegularFile(const std::string& path);

    // mkdir -p with mode 0755; true when the directory exists afterwards.
    static bool createDirectories(const std::string& path, std::string* error = nullptr);
    // Removes a file, or a directory with everything in it. A missing path is an error.
    static bool remove(const std::string& path, std::string* error = nullptr);
    // Renames, replacing a file at `to`; across file systems a regular file is copied atomically, then removed.
    static bool move(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Renames, failing (EEXIST) when anything stands at `to`: the check and the rename are one step, so a file that
    // appears at `to` meanwhile is never replaced. Across file systems a regular file is copied to a temporary beside
    // `to`, linked there only when the name is free, then `from` is removed.
    static bool moveWithoutReplacing(const std::string& from, const std::string& to, std::string* error = nullptr);

    // Copies a regular file: its bytes are streamed into a temporary file beside `to`, flushed, then given the name
    // `to` only when nothing stands there (EEXIST otherwise; the check and the naming are one step). On any failure
    // nothing is left beside `to`. The copy keeps the source's permission bits.
    static bool copy(const std::string& from, const std::string& to, std::string* error = nullptr);

    static std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr);
    // Writes a temporary file beside `path`, flushes it to the disk and renames it over `path`, then flushes the
    // directory: readers, and a crash at any moment, see the old contents or the new ones, never a part.
    // `mode` gives the permission bits exactly (0600 for credentials); otherwise 0666 less the umask. Without
    // `durable` nothing is flushed: the rename still leaves the old contents or the new ones after a crash of the
    // process, never a part, but a crash of the system may lose the new file (fit for caches, which refetch).
    // Temporaries of `path` that a killed writer left are removed first (a look through the directory), unless
    // `removesStaleTemporaries` is false: a directory with one writer that sweeps it once with
    // removeStaleTemporaries (a cache's, written file by file) spares every write that look.
    [[nodiscard]] static bool writeFileAtomically(const std::string& path, std::string_view contents,
                                                  std::optional<unsigned> mode = std::nullopt,
                                                  std::string* error = nullptr, bool durable = true,
                                                  bool removesStaleTemporaries = true);
    // Removes the temporaries of writeFileAtomically in `directory`, of any target, whose writers died (a writer at
    // work keeps its own).
    static void removeStaleTemporaries(const std::string& directory);

    // Permission bits of an existing path; nullopt when it cannot be read.
    static std::optional<unsigned> permissions(const std::string& path);
    // When the path's contents last changed, in seconds since the reference date (the scale of pf::Clock's wall
    // time, so ages compare with Clock::currentTime()); nullopt when the path cannot be read.
    static std::optional<double> modificationDate(const std::string& path);
    // Writes every byte to the descriptor, retrying after signals and short writes.
    [[nodiscard]] static bool writeAll(int fd, std::string_view bytes);

    // "dir" + "/" + "name", without doubling the slash; an empty side gives the other.
    static std::string join(const std::string& directory, const std::string& name);
    // The part before the last "/" ("." for a bare name, "/" for a top-level entry).
    static std::string directoryOf(const std::string& path);
};

} // namespace pf
