/*
 * Carries one load's URL, delegate and options, handing its delegate reference to
 * MCMainThreadRelease on detach and on destruction.
 */
#include "media/cache/MCWebVideoRequest.h"

#include "media/cache/MCMainThreadRelease.h"

MCWebVideoRequest::MCWebVideoRequest(std::string URLString, std::shared_ptr<MCWebVideoManagerDelegate> delegate,
                                     int options)
    : _URLString(std::move(URLString)), _delegate(std::move(delegate)), _options(options) {}

MCWebVideoRequest::~MCWebVideoRequest() {
    MCMainThreadRelease::release(std::move(_delegate));
}

void MCWebVideoRequest::detachDelegate() {
    MCMainThreadRelease::release(std::move(_delegate));
}

bool MCWebVideoRequest::isEqual(const MCWebVideoRequest& other) const {
    if (this == &other) return true;
    // Once detached, a request equals only itself, since a null delegate never matches.
    return _delegate && _delegate == other._delegate && _URLString == other._URLString;
}
