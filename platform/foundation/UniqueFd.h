#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace pf {

// Owns one file descriptor and closes it when it goes; -1 holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : mFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : mFd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() { return std::exchange(mFd, -1); }
    // Closes what is held and takes `fd`.
    void reset(int fd = -1) {
        int old = std::exchange(mFd, fd);
        if (old >= 0) ::close(old);
    }
    // Closes what is held, answering 0 or the error number of a failed close (a write may surface there).
    [[nodiscard]] int close() {
        int old = std::exchange(mFd, -1);
        if (old < 0) return 0;
        return ::close(old) == 0 ? 0 : errno;
    }

private:
    int mFd = -1;
};

} // namespace pf
