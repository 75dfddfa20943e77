/*
 * Checks that changing a view or a layer from a second thread ends the process with a message
 * naming the class and what was changed. Each death statement runs in a child process, so the
 * parent's objects stay usable for the closing change on the main thread.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
namespace {

void offMainThread(const std::function<void()>& change) {
    std::thread t(change);
    // Waiting here keeps the captured references valid for as long as the thread runs.
    t.join();
}

TEST(MainThreadDeathTest, ViewAndLayerChangesOffTheMainThreadAreFatal) {
#ifdef NDEBUG
    GTEST_SKIP() << "a debug check";
#endif
    // This style runs the test binary afresh for each death statement instead of carrying on from
    // a bare fork, which suits statements that start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = UIView::create(CGRectMake(0, 0, 10, 10));
    auto sub = UIView::create(CGRectMake(0, 0, 5, 5));
    auto layer = CALayer::layer();
    EXPECT_DEATH(offMainThread([&] { view->setAlpha(0.5f); }), "off the main thread: UIView setAlpha");
    EXPECT_DEATH(offMainThread([&] { view->addSubview(sub); }), "off the main thread: UIView subviews");
    EXPECT_DEATH(offMainThread([&] { layer->setPosition({1, 1}); }), "off the main thread: CALayer position");
    view->setAlpha(0.5f);
    EXPECT_EQ(view->alpha(), 0.5f) << "the main thread may";
}

} // namespace
} // namespace pf
