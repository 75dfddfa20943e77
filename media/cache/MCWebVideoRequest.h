#pragma once

#include <memory>
#include <string>

class MCWebVideoManagerDelegate;

// One video load: a URL, the delegate it answers (kept alive by the request until answered or detached) and the
// option bits of MCWebVideoManager.
class MCWebVideoRequest {
public:
    MCWebVideoRequest(std::string URLString, std::shared_ptr<MCWebVideoManagerDelegate> delegate, int options);

    const std::string& URLString() const { return _URLString; }
    const std::shared_ptr<MCWebVideoManagerDelegate>& delegate() const { return _delegate; }
    int options() const { return _options; }

    // Releases and clears the delegate: the request is answered to nobody.
    void detachDelegate() { _delegate.reset(); }

    // The same object, or the same delegate (by identity) asking for an equal URL string.
    bool isEqual(const MCWebVideoRequest& other) const;

private:
    std::string _URLString;
    std::shared_ptr<MCWebVideoManagerDelegate> _delegate;
    int _options;
};
