#pragma once

class ZRDetectingView;

// What a detecting view reports. Every operation is optional: the view sends one only when its query answers true.
class ZRDetectingViewDelegate {
public:
    virtual ~ZRDetectingViewDelegate() = default;
    virtual void detectingViewDidTouchDown(ZRDetectingView&) {}
    virtual bool respondsToDetectingViewDidTouchDown() const { return false; }
    virtual void detectingViewDidTouchUpInside(ZRDetectingView&) {}
    virtual bool respondsToDetectingViewDidTouchUpInside() const { return false; }
    virtual void detectingViewDidTouchUpOutside(ZRDetectingView&) {}
    virtual bool respondsToDetectingViewDidTouchUpOutside() const { return false; }
};
