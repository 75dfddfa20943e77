#pragma once

#include <string>

namespace pf {

// A home directory of its own for a test: makes a fresh directory with Library, Library/Caches,
// Library/Preferences, Documents and tmp, points pf::Paths (and so the standard user defaults, which it
// forgets) at it, and on destruction restores the previous home and removes the directory with everything in it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return mPath; }
    std::string library() const { return mPath + "/Library"; }
    std::string caches() const { return mPath + "/Library/Caches"; }
    std::string preferences() const { return mPath + "/Library/Preferences"; }
    std::string documents() const { return mPath + "/Documents"; }
    std::string tmp() const { return mPath + "/tmp"; }
    // path() joined with a relative path.
    std::string file(const std::string& relative) const { return mPath + "/" + relative; }

private:
    std::string mPath;
    std::string mPreviousHome;
};

} // namespace pf
