#pragma once

#include <memory>
#include <string>

class MCWebVideoManagerDelegate;

// One video load: a URL, the delegate it answers (kept alive by the request until answered or detached) and the
// option bits of MCWebVideoManager. The delegate is let go on the main thread, wherever the request ends or is
// detached: it is mostly a view.
class MCWebVideoRequest {
public:
    MCWebVideoRequest(std::string URLString, std::shared_ptr<MCWebVideoManagerDelegate> delegate, int options);
    ~MCWebVideoRequest();
    MCWebVideoRequest(const MCWebVideoRequest&) = delete;
    MCWebVideoRequest& operator=(const MCWebVideoRequest&) = delete;

    const std::string& URLString() const { return _URLString; }
    const std::shared_ptr<MCWebVideoManagerDelegate>& delegate() const { return _delegate; }
    int options() const { return _options; }

    // Clears the delegate (let go on the main thread): the request is answered to nobody.
    void detachDelegate();

    // The same object, or the same delegate (by identity) asking for an equal URL string.
    bool isEqual(const MCWebVideoRequest& other) const;

private:
    std::string _URLString;
    std::shared_ptr<MCWebVideoManagerDelegate> _delegate;
    int _options;
};
