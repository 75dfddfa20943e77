/*
 * Checks the order of the calls that view controllers and their delegates receive while windows,
 * navigation, tabs, pages and modal presentations change what is shown. Probes, delegates and
 * completion blocks append to one log in the Scene, so a single list shows how their calls
 * interleave. The main table runs a setup, lets the driver settle, clears the log, runs the action
 * and compares. The tests after it cover loading, containment, touches and objects released in
 * mid-transition. Time is moved on through the UIDriver, and a Scene has to be gone before live
 * controllers are counted, as its members would count too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Logger.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIPageViewController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

using Lines = std::vector<std::string>;

// A controller that writes its life into a shared log as "<name> <call> [animated]".
class Probe : public UIViewController {
public:
    std::string name;
    // Not owned. It must be set before the view is first loaded, because viewDidLoad already
    // writes through it; probe() sets it before handing the controller out.
    Lines* log = nullptr;
    void add(const std::string& line) { log->push_back(name + " " + line); }
    void viewDidLoad() override { add("load"); }
    // std::to_string takes the bool as an int, so the log reads 1 for animated and 0 for at once.
    void viewWillAppear(bool a) override { add("willAppear " + std::to_string(a)); }
    void viewDidAppear(bool a) override { add("didAppear " + std::to_string(a)); }
    void viewWillDisappear(bool a) override { add("willDisappear " + std::to_string(a)); }
    void viewDidDisappear(bool a) override { add("didDisappear " + std::to_string(a)); }
    void didReceiveMemoryWarning() override { add("memory"); }
};

std::shared_ptr<Probe> probe(const std::string& name, Lines& log) {
    auto p = UIViewController::create<Probe>();
    p->name = name;
    p->log = &log;
    p->setTitle(name);
    return p;
}

std::string nameOf(const UIViewController* c) {
    // dynamic_cast gives null both for a null pointer and for a controller that is not a Probe, so
    // a missing controller is logged as "-". The "popped -" line in the table relies on this.
    auto* p = dynamic_cast<const Probe*>(c);
    return p ? p->name : "-";
}

class NavLog : public UINavigationControllerDelegate {
public:
    Lines* log = nullptr;
    // The animated flag is left out of the delegate lines; the appearance lines around them carry
    // it.
    void navigationControllerWillShowViewController(UINavigationController&, UIViewController& c, bool) override {
        log->push_back("willShow " + nameOf(&c));
    }
    void navigationControllerDidShowViewController(UINavigationController&, UIViewController& c, bool) override {
        log->push_back("didShow " + nameOf(&c));
    }
};

class TabLog : public UITabBarControllerDelegate {
public:
    Lines* log = nullptr;
    bool allow = true;
    bool tabBarControllerShouldSelectViewController(UITabBarController&, UIViewController& c) override {
        // The question is logged before it is answered, so a refusal would leave its line as well.
        log->push_back("shouldSelect " + nameOf(&c));
        return allow;
    }
    void tabBarControllerDidSelectViewController(UITabBarController&, UIViewController& c) override {
        log->push_back("didSelect " + nameOf(&c));
    }
};

// Pages A, B, C around a ring.
class Pages : public UIPageViewControllerDataSource, public UIPageViewControllerDelegate {
public:
    Lines* log = nullptr;
    std::vector<std::shared_ptr<UIViewController>> pages;
    std::shared_ptr<UIViewController> step(UIViewController& c, int by) {
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].get() == &c) {
                // Adding the size first keeps the sum from dropping below zero, which would wrap
                // in unsigned arithmetic. From A in a ring of three, one step back is (0 + 3 - 1)
                // % 3 = 2, page C; from C, one step on is (2 + 3 + 1) % 3 = 0, page A.
                return pages[(i + pages.size() + by) % pages.size()];
            }
        }
        // A controller outside the ring has no neighbour, which the page controller is told with
        // null.
        return nullptr;
    }
    std::shared_ptr<UIViewController>
    pageViewControllerViewControllerBeforeViewController(UIPageViewController&, UIViewController& c) override {
        return step(c, -1);
    }
    std::shared_ptr<UIViewController>
    pageViewControllerViewControllerAfterViewController(UIPageViewController&, UIViewController& c) override {
        return step(c, 1);
    }
    void pageViewControllerWillTransitionToViewControllers(
        UIPageViewController&, const std::vector<std::shared_ptr<UIViewController>>& pending) override {
        // front() needs a non-empty list; the cases here turn one page at a time.
        log->push_back("willTransition " + nameOf(pending.front().get()));
    }
    void pageViewControllerDidFinishAnimating(UIPageViewController&, bool finished,
                                              const std::vector<std::shared_ptr<UIViewController>>& previous,
                                              bool completed) override {
        // The line holds finished, the page that was left, and completed. A cancelled swipe from A
        // reads "didFinish 1 A 0": the animation finished, but the page did not change.
        log->push_back("didFinish " + std::to_string(finished) + " " + nameOf(previous.front().get()) + " " +
                       std::to_string(completed));
    }
};

// One scene per case: a window, probes A, B, C, and the containers a case builds on them.
struct Scene {
    UIDriver& driver;
    // Declared before the window and the controllers, so it is destroyed after them. Probes and
    // delegates hold raw pointers to this log and can still write to it while the scene is taken
    // down.
    Lines log;
    std::shared_ptr<UIWindow> window = UIView::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<Probe> a = probe("A", log), b = probe("B", log), c = probe("C", log);
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UITabBarController> tabs;
    std::shared_ptr<UIPageViewController> pager;
    // The scene holds these so that they last as long as a case needs them. A test makes a
    // delegate go away in mid-transition by resetting the pointer here.
    std::shared_ptr<NavLog> navLog = std::make_shared<NavLog>();
    std::shared_ptr<TabLog> tabLog = std::make_shared<TabLog>();
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();

    explicit Scene(UIDriver& d) : driver(d) {
        // The member initializers create the delegates without a log, so they are connected here,
        // before a case can cause a call.
        navLog->log = &log;
        tabLog->log = &log;
        pages->log = &log;
    }
    void show(std::shared_ptr<UIViewController> root) {
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        driver.drain();
    }
    void navWith(std::vector<std::shared_ptr<UIViewController>> stack) {
        // The stack must not be empty, since front() of an empty vector is undefined. The first
        // controller serves to create the navigation controller, then the whole stack replaces it.
        // The delegate is set last, so it hears nothing of that replacement.
        nav = UINavigationController::createWithRootViewController(stack.front());
        nav->setViewControllers(stack);
        nav->setDelegate(navLog);
        show(nav);
    }
    double t0 = 0; // when the case's action began
    // Marks the moment just before `end` (seconds after the action began): what follows the mark came at `end`.
    void almost(double end) {
        // advance() takes a step, not a target, so each step is worked out from the current time.
        // For end = 0.5 the clock stops at t0 + 0.484375, writes the mark, and goes on to t0 +
        // 0.5078125. Calls in one case must use rising ends, or the step would be negative.
        driver.advance(t0 + end - 1.0 / 64 - driver.now());
        log.push_back("|");
        driver.advance(t0 + end + 1.0 / 128 - driver.now());
    }
    std::function<void()> completion() {
        // The block keeps a pointer to the scene, so it must not run after the scene is gone.
        return [this] { log.push_back("completion"); };
    }
};

// The lines that setup causes are thrown away; expected holds what act causes, up to the moment it
// returns.
struct Case {
    const char* name;
    std::function<void(Scene&)> setup;
    std::function<void(Scene&)> act;
    Lines expected;
};

TEST(Controllers, AppearanceSequences) {
    const double nav = kUINavigationTransitionDuration;
    const double modal = kUIModalTransitionDuration;
    // The switches share a pattern: an incoming view that is not loaded yet is loaded first, then
    // the outgoing controller hears willDisappear and the incoming one willAppear, then come the
    // two did calls in the same order. Cases without animation have no "|", because both halves
    // happen inside the call.
    std::vector<Case> cases = {
        {"window show",
         [](Scene& s) { s.window->setRootViewController(s.a); },
         [](Scene& s) { s.window->makeKeyAndVisible(); },
         {"A willAppear 0", "A didAppear 0"}},
        {"window hide",
         [](Scene& s) { s.show(s.a); },
         [](Scene& s) { s.window->setHidden(true); },
         {"A willDisappear 0", "A didDisappear 0"}},
        {"root swap",
         [](Scene& s) { s.show(s.a); },
         [](Scene& s) { s.window->setRootViewController(s.b); },
         {"B load", "A willDisappear 0", "B willAppear 0", "A didDisappear 0", "B didAppear 0"}},
        {"push animated",
         [](Scene& s) { s.navWith({s.a}); },
         [nav](Scene& s) {
             // The load, the will calls and the delegate's willShow come during this call, before
             // the mark; the did calls and didShow wait for the end of the animation.
             s.nav->pushViewController(s.b, true);
             s.almost(nav);
         },
         {"B load", "A willDisappear 1", "B willAppear 1", "willShow B", "|", "A didDisappear 1", "B didAppear 1",
          "didShow B"}},
        {"push at once",
         [](Scene& s) { s.navWith({s.a}); },
         [](Scene& s) { s.nav->pushViewController(s.b, false); },
         {"B load", "A willDisappear 0", "B willAppear 0", "willShow B", "A didDisappear 0", "B didAppear 0",
          "didShow B"}},
        {"pop animated",
         [](Scene& s) {
             // Showing this stack loads B alone, as it is on top. That is why A's load appears in
             // the log of the pop.
             s.navWith({s.a, s.b});
         },
         [nav](Scene& s) {
             // The popped controller is returned at once, while its didDisappear is still to come,
             // so "popped B" stands before the mark.
             auto popped = s.nav->popViewControllerAnimated(true);
             s.log.push_back("popped " + nameOf(popped.get()));
             s.almost(nav);
         },
         {"A load", "B willDisappear 1", "A willAppear 1", "willShow A", "popped B", "|", "B didDisappear 1",
          "A didAppear 1", "didShow A"}},
        {"pop to root",
         [](Scene& s) {
             s.navWith({s.a, s.b, s.c});
         },
         [nav](Scene& s) {
             // Two controllers leave the stack, B and C, but B was covered and not loaded, so it
             // gets no calls. The transition runs straight from C to A.
             auto popped = s.nav->popToRootViewControllerAnimated(true);
             s.log.push_back("popped " + std::to_string(popped.size()));
             s.almost(nav);
         },
         {"A load", "C willDisappear 1", "A willAppear 1", "willShow A", "popped 2", "|", "C didDisappear 1",
          "A didAppear 1", "didShow A"}},
        {"setViewControllers",
         [](Scene& s) { s.navWith({s.a}); },
         [](Scene& s) {
             // The last controller of the new stack is the one shown. B lies under it and is not
             // even loaded.
             s.nav->setViewControllers({s.b, s.c}, false);
         },
         {"C load", "A willDisappear 0", "C willAppear 0", "willShow C", "A didDisappear 0", "C didAppear 0",
          "didShow C"}},
        {"present animated",
         [](Scene& s) { s.show(s.a); },
         [modal](Scene& s) {
             // The completion runs after both did calls, so code in it can count on the presented
             // controller having appeared.
             s.a->presentViewController(s.b, true, s.completion());
             s.almost(modal);
         },
         {"B load", "A willDisappear 1", "B willAppear 1", "|", "A didDisappear 1", "B didAppear 1", "completion"}},
        {"present at once",
         [](Scene& s) { s.show(s.a); },
         [](Scene& s) { s.a->presentViewController(s.b, false, s.completion()); },
         {"B load", "A willDisappear 0", "B willAppear 0", "A didDisappear 0", "B didAppear 0", "completion"}},
        {"dismiss animated",
         [](Scene& s) {
             s.show(s.a);
             // Presented without animation, so that the dismissal under test starts from a
             // finished presentation.
             s.a->presentViewController(s.b, false);
         },
         [modal](Scene& s) {
             // Here the presented controller dismisses itself. The next case asks the presenter
             // instead, and the calls come in the same order.
             s.b->dismissViewControllerAnimated(true, s.completion());
             s.almost(modal);
         },
         {"B willDisappear 1", "A willAppear 1", "|", "B didDisappear 1", "A didAppear 1", "completion"}},
        {"dismiss at once from the presenter",
         [](Scene& s) {
             s.show(s.a);
             s.a->presentViewController(s.b, false);
         },
         [](Scene& s) { s.a->dismissViewControllerAnimated(false, s.completion()); },
         {"B willDisappear 0", "A willAppear 0", "B didDisappear 0", "A didAppear 0", "completion"}},
        {"present from a pushed controller covers the navigation",
         [](Scene& s) {
             // B is on top when it presents C, so B is the one that disappears. A, lower in the
             // stack, hears nothing.
             s.navWith({s.a, s.b});
         },
         [](Scene& s) { s.b->presentViewController(s.c, false); },
         {"C load", "B willDisappear 0", "C willAppear 0", "B didDisappear 0", "C didAppear 0"}},
        {"tab switch",
         [](Scene& s) {
             s.tabs = UIViewController::create<UITabBarController>();
             // Showing the tabs loads the view of the selected one, A. B is loaded when it is
             // first selected.
             s.tabs->setViewControllers({s.a, s.b});
             s.show(s.tabs);
         },
         [](Scene& s) { s.tabs->setSelectedIndex(1); },
         {"B load", "A willDisappear 0", "B willAppear 0", "A didDisappear 0", "B didAppear 0"}},
        {"tab tapped",
         [](Scene& s) {
             s.tabs = UIViewController::create<UITabBarController>();
             s.tabs->setViewControllers({s.a, s.b});
             s.tabs->setDelegate(s.tabLog);
             s.show(s.tabs);
         },
         [](Scene& s) {
             // The bar is asked for the button of B's item, so the test does not depend on how the
             // bar lays out its buttons. Converting to a null view gives window coordinates, which
             // the tap needs.
             auto* button = s.tabs->tabBar()->buttonForItem(s.b->tabBarItem().get());
             CGRect f = button->convertRectToView(button->bounds(), nullptr);
             s.driver.tap(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
             // The log of a tap has the delegate's shouldSelect before B is even loaded, and
             // didSelect after B has appeared.
             s.log.push_back("selected " + std::to_string(s.tabs->selectedIndex()));
         },
         {"shouldSelect B", "B load", "A willDisappear 0", "B willAppear 0", "A didDisappear 0", "B didAppear 0",
          "didSelect B", "selected 1"}},
        {"page swipe completed",
         [](Scene& s) {
             s.pages->pages = {s.a, s.b, s.c};
             s.pager = UIPageViewController::create(UIPageViewControllerTransitionStyleScroll,
                                                    UIPageViewControllerNavigationOrientationHorizontal);
             // One object is both data source and delegate: as the first it supplies the neighbour
             // to swipe to, as the second it logs the turn.
             s.pager->setDataSource(s.pages);
             s.pager->setDelegate(s.pages);
             s.pager->setViewControllers({s.a}, UIPageViewControllerNavigationDirectionForward, false);
             s.show(s.pager);
         },
         [](Scene& s) {
             // The last argument lets the swipe complete. The data source steps from A to B, the
             // delegate hears of B before B is loaded, and the page turn brings no appearance
             // calls.
             s.driver.swipePage(*s.pager, UIPageViewControllerNavigationDirectionForward, true);
             s.log.push_back("shown " + nameOf(s.pager->viewControllers().front().get()));
         },
         {"willTransition B", "B load", "didFinish 1 A 1", "shown B"}},
        {"page swipe cancelled, backwards around the ring",
         [](Scene& s) {
             s.pages->pages = {s.a, s.b, s.c};
             s.pager = UIPageViewController::create(UIPageViewControllerTransitionStyleScroll,
                                                    UIPageViewControllerNavigationOrientationHorizontal);
             s.pager->setDataSource(s.pages);
             s.pager->setDelegate(s.pages);
             s.pager->setViewControllers({s.a}, UIPageViewControllerNavigationDirectionForward, false);
             s.show(s.pager);
         },
         [](Scene& s) {
             // One step back from A is C. C is loaded for the swipe although the swipe is then
             // cancelled, and A remains the page shown.
             s.driver.swipePage(*s.pager, UIPageViewControllerNavigationDirectionReverse, false);
             s.log.push_back("shown " + nameOf(s.pager->viewControllers().front().get()));
         },
         {"willTransition C", "C load", "didFinish 1 A 0", "shown A"}},
        {"pages set animated: no appearance calls, then the completion",
         [](Scene& s) {
             s.pager = UIPageViewController::create(UIPageViewControllerTransitionStyleScroll,
                                                    UIPageViewControllerNavigationOrientationHorizontal);
             s.pager->setViewControllers({s.a}, UIPageViewControllerNavigationDirectionForward, false);
             s.show(s.pager);
         },
         [](Scene& s) {
             // No data source is set: pages given directly do not need one. The callback has to
             // capture the scene, which outlives it here.
             s.pager->setViewControllers(
                 {s.b}, UIPageViewControllerNavigationDirectionReverse, true,
                 [&s](bool finished) { s.log.push_back("completion " + std::to_string(finished)); });
             s.almost(kUIPageTransitionDuration);
             // One child means that A was taken out of the containment once the turn had ended,
             // and not just out of sight.
             s.log.push_back("shown " + nameOf(s.pager->viewControllers().front().get()) + " children " +
                             std::to_string(s.pager->childViewControllers().size()));
         },
         {"B load", "|", "completion 1", "shown B children 1"}},
        {"a second push waits for the first",
         [](Scene& s) { s.navWith({s.a}); },
         [nav](Scene& s) {
             s.nav->pushViewController(s.b, true);
             // This push is held back whole: C is not loaded until B has appeared. It starts as
             // the first one ends, so its own end falls at twice the duration.
             s.nav->pushViewController(s.c, true);
             s.almost(nav);
             s.almost(2 * nav);
         },
         {"B load", "A willDisappear 1", "B willAppear 1", "willShow B", "|", "A didDisappear 1", "B didAppear 1",
          "didShow B", "C load", "B willDisappear 1", "C willAppear 1", "willShow C", "|", "B didDisappear 1",
          "C didAppear 1", "didShow C"}},
        {"a pop during a push waits for it",
         [](Scene& s) { s.navWith({s.a}); },
         [nav](Scene& s) {
             s.nav->pushViewController(s.b, true);
             // The pop cannot tell yet what it will remove, so it returns null, but it is not
             // dropped: it runs after the push, and the stack ends with A alone.
             s.log.push_back("popped " + nameOf(s.nav->popViewControllerAnimated(true).get()));
             s.almost(nav);
             s.almost(2 * nav);
             s.log.push_back("stack " + std::to_string(s.nav->viewControllers().size()));
         },
         {"B load", "A willDisappear 1", "B willAppear 1", "willShow B", "popped -", "|", "A didDisappear 1",
          "B didAppear 1", "didShow B", "B willDisappear 1", "A willAppear 1", "willShow A", "|", "B didDisappear 1",
          "A didAppear 1", "didShow A", "stack 1"}},
        {"presenting while presenting is ignored",
         [](Scene& s) { s.show(s.a); },
         [modal](Scene& s) {
             s.a->presentViewController(s.b, true);
             // Ignored, not held back: C is not loaded and the completion is not called, now or
             // later.
             s.a->presentViewController(s.c, true, s.completion());
             s.almost(modal);
             // Once B is shown the answer is the same, even without animation. A still presents B.
             s.a->presentViewController(s.c, false, s.completion());
             s.log.push_back("presented " + nameOf(s.a->presentedViewController()));
         },
         {"B load", "A willDisappear 1", "B willAppear 1", "|", "A didDisappear 1", "B didAppear 1", "presented B"}},
        {"a dismiss during a presentation waits for it",
         [](Scene& s) { s.show(s.a); },
         [modal](Scene& s) {
             s.a->presentViewController(s.b, true);
             // Unlike a second presentation, a dismissal in mid-transition is kept and runs when B
             // has appeared, so its completion comes at twice the duration.
             s.b->dismissViewControllerAnimated(true, s.completion());
             s.almost(modal);
             s.almost(2 * modal);
         },
         {"B load", "A willDisappear 1", "B willAppear 1", "|", "A didDisappear 1", "B didAppear 1",
          "B willDisappear 1", "A willAppear 1", "|", "B didDisappear 1", "A didAppear 1", "completion"}},
        {"dismiss with nothing presented",
         [](Scene& s) { s.show(s.a); },
         [](Scene& s) {
             s.a->dismissViewControllerAnimated(true, s.completion());
             // Gives a late completion time to show up. The expected log is empty, so a dismissal
             // with nothing to dismiss does not call it.
             s.driver.settle(1);
         },
         {}},
        {"memory warning reaches hidden and shown controllers",
         [](Scene& s) {
             s.navWith({s.a, s.b});
         },
         [](Scene& s) {
             // The warning goes to controllers whether or not they are on screen: A is covered
             // with its view not loaded, and C is in no container at all. B's view stays loaded,
             // since Probe just logs the call.
             UIApplication::sharedApplication().receiveMemoryWarning();
             s.log.push_back(std::string("B loaded ") + (s.b->isViewLoaded() ? "1" : "0"));
         },
         {"A memory", "B memory", "C memory", "B loaded 1"}},
    };
    for (auto& c : cases) {
        UIDriver driver(UIDriver::Measurer::Fixed);
        {
            // The inner block ends the scene while the driver still exists, so that the count
            // after it sees what outlived the scene.
            Scene s(driver);
            c.setup(s);
            // Lets the setup come to rest. Clearing the log and taking t0 earlier would mix its
            // calls and its time into the action.
            driver.settle(2);
            s.log.clear();
            s.t0 = driver.now();
            c.act(s);
            EXPECT_EQ(s.log, c.expected) << c.name;
            // Waits after the comparison, so that a transition the action left running has ended
            // before the scene goes.
            EXPECT_TRUE(driver.settle(2)) << c.name << ": " << driver.lastReport();
        }
        // A reference cycle, or a transition that kept hold of its controllers, would show here.
        // The lambdas in the table capture at most a duration, so they keep no controller alive
        // themselves.
        EXPECT_EQ(UIViewController::liveControllerCount(), 0u) << c.name << ": a controller outlived its scene";
    }
}

TEST(Controllers, IgnoredPresentationIsLogged) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Lines logged;
    Logger::setEnabled("ui", true);
    // The sink refers to a local vector and has to be taken out again before that vector goes out
    // of scope.
    Logger::setSink([&](const std::string&, const std::string& line) { logged.push_back(line); });
    {
        Scene s(driver);
        s.show(s.a);
        s.a->presentViewController(s.b, false);
        // A already presents B, which gives the first log line. C remains unpresented.
        s.a->presentViewController(s.c, false);
        // Not in a window: nothing to present on.
        auto loose = probe("D", s.log);
        loose->presentViewController(probe("E", s.log), false);
    }
    Logger::setSink({});
    Logger::reset();
    // Stops the test on a wrong count, so the two lines below do not read past the end.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("while a presentation is in progress or shown"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("not in the window hierarchy"), std::string::npos) << logged[1];
}

// A controller that builds its own view and counts the layout hooks around it.
class Custom : public UIViewController {
public:
    Lines* log = nullptr;
    class Content : public UIView {
    public:
        Lines* log = nullptr;
        void layoutSubviews() override { log->push_back("layoutSubviews"); }
    };
    void loadView() override {
        log->push_back("loadView");
        EXPECT_EQ(view(), nullptr); // asking for the view while loading it does not load it again
        auto v = UIView::create<Content>(CGRectMake(0, 0, 100, 100));
        // The content view takes the same log, and gets it before it becomes the controller's
        // view, since its layoutSubviews writes through the pointer.
        v->log = log;
        setView(v);
    }
    void viewDidLoad() override { log->push_back("viewDidLoad"); }
    void viewWillLayoutSubviews() override { log->push_back("willLayout"); }
    void viewDidLayoutSubviews() override { log->push_back("didLayout"); }
};

TEST(Controllers, LazyViewLayoutHooksAndResponderChain) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Lines log;
    auto c = UIViewController::create<Custom>();
    c->log = &log;
    // Asking whether the view is loaded must not load it; the call to view() below does.
    EXPECT_FALSE(c->isViewLoaded());
    auto view = c->view();
    EXPECT_EQ(c->view(), view); // loaded once
    EXPECT_EQ(log, (Lines{"loadView", "viewDidLoad"}));

    // The chain: view -> controller -> superview.
    auto holder = UIView::create(CGRectMake(0, 0, 320, 480));
    holder->addSubview(view);
    // The controller stands between its view and the superview, so an event the view leaves alone
    // reaches the controller before it reaches holder.
    EXPECT_EQ(view->nextResponder(), c.get());
    EXPECT_EQ(c->nextResponder(), holder.get());

    log.clear();
    // A new size calls for layout, which is done in the drain and not in setFrame. The
    // controller's hooks enclose the view's own layoutSubviews. This works although holder is in
    // no window.
    view->setFrame(CGRectMake(0, 0, 200, 100));
    driver.drain();
    EXPECT_EQ(log, (Lines{"willLayout", "layoutSubviews", "didLayout"}));

    // A view set back to nil is loaded again on the next use.
    holder->subviews().front()->removeFromSuperview();
    c->setView(nullptr);
    EXPECT_FALSE(c->isViewLoaded());
    // Giving up the view also cuts its link to the controller. With no superview either, its chain
    // ends here.
    EXPECT_EQ(view->nextResponder(), nullptr);
    log.clear();
    // The local variable still holds the old view, so its address cannot be used again and the
    // comparison proves that a new view was made.
    EXPECT_NE(c->view(), view);
    EXPECT_EQ(log, (Lines{"loadView", "viewDidLoad"}));
}

// Custom containment: willMove/didMove, and appearance forwarded to the children whose view is inside.
TEST(Controllers, ContainmentForwardsToChildrenInside) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Scene s(driver);
    auto parent = probe("P", s.log);
    class Mover : public Probe {
    public:
        void willMoveToParentViewController(UIViewController* p) override { add("willMove " + nameOf(p)); }
        void didMoveToParentViewController(UIViewController* p) override { add("didMove " + nameOf(p)); }
    };
    auto inside = UIViewController::create<Mover>();
    inside->name = "In";
    // Set by hand because probe() creates a plain Probe; without a log the first call on this
    // controller would write through null.
    inside->log = &s.log;
    parent->addChildViewController(inside);
    parent->view()->addSubview(inside->view());
    // When adding a child, the container itself makes this last call, once the child's view is in
    // place.
    inside->didMoveToParentViewController(parent.get());
    parent->addChildViewController(s.b); // its view is never added: no forwarding
    s.log.clear();
    s.show(parent);
    // Forwarding goes phase by phase, the parent ahead of its child: both will calls come before
    // the first did call. B is a child too, but its view lies outside the parent's.
    EXPECT_EQ(s.log, (Lines{"P willAppear 0", "In willAppear 0", "P didAppear 0", "In didAppear 0"}));
    s.log.clear();
    // Removal mirrors adding: the container calls willMove with null itself, and
    // removeFromParentViewController then makes the didMove call. Taking the view out in between
    // brings no appearance calls.
    inside->willMoveToParentViewController(nullptr);
    inside->view()->removeFromSuperview();
    inside->removeFromParentViewController();
    EXPECT_EQ(s.log, (Lines{"In willMove -", "In didMove -"}));
    // B is the child that remains.
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    EXPECT_EQ(inside->parentViewController(), nullptr);
}

// Delegates that go away while a transition runs are simply not told.
TEST(Controllers, DelegatesGoneMidTransition) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    {
        Scene s(driver);
        s.navWith({s.a});
        s.nav->pushViewController(s.b, true);
        // Drops the scene's reference while the push runs. The transition still has to end, with B
        // on top.
        s.navLog.reset();
        driver.advance(kUINavigationTransitionDuration);
        EXPECT_EQ(s.nav->topViewController(), s.b.get());

        // A ring of two. The pager starts on C, and one step forward is (1 + 2 + 1) % 2 = 0, page
        // A.
        s.pages->pages = {s.a, s.c};
        s.nav->popViewControllerAnimated(false);
        s.pager = UIPageViewController::create(UIPageViewControllerTransitionStyleScroll,
                                               UIPageViewControllerNavigationOrientationHorizontal);
        s.pager->setDataSource(s.pages);
        s.pager->setDelegate(s.pages);
        s.pager->setViewControllers({s.c}, UIPageViewControllerNavigationDirectionForward, false);
        s.window->setRootViewController(s.pager);
        ASSERT_TRUE(s.pager->swipe(UIPageViewControllerNavigationDirectionForward, true));
        // Releases data source and delegate together in the middle of the turn. The turn already
        // has its page, so it can end on A without them.
        s.pages.reset();
        driver.advance(kUIPageTransitionDuration);
        EXPECT_EQ(s.pager->viewControllers().front(), s.a);
        // With the data source gone, there is nothing to swipe to.
        EXPECT_FALSE(driver.swipePage(*s.pager, UIPageViewControllerNavigationDirectionForward, true));
        EXPECT_TRUE(driver.settle(2)) << driver.lastReport();
    }
    EXPECT_EQ(UIViewController::liveControllerCount(), 0u);
}

// An animated page turn brings the page in from the side of its direction; the shown page stays until it is gone.
TEST(Controllers, AnimatedPageTurnComesFromItsSide) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    const CGFloat w = UIScreen::mainScreen().bounds().size.width;
    struct Turn {
        UIPageViewControllerNavigationDirection direction;
        bool animated;
        CGFloat incomingX; // while the turn runs
    };
    // The third row turns without animation, so the new page is in place at once and the old one
    // is already out.
    for (const Turn& t : {Turn{UIPageViewControllerNavigationDirectionForward, true, w},
                          Turn{UIPageViewControllerNavigationDirectionReverse, true, -w},
                          Turn{UIPageViewControllerNavigationDirectionReverse, false, 0}}) {
        SCOPED_TRACE(std::to_string(t.direction) + " animated " + std::to_string(t.animated));
        Scene s(driver);
        s.pager = UIPageViewController::create(UIPageViewControllerTransitionStyleScroll,
                                               UIPageViewControllerNavigationOrientationHorizontal);
        s.pager->setViewControllers({s.a}, UIPageViewControllerNavigationDirectionForward, false);
        s.show(s.pager);
        s.pager->setViewControllers({s.b}, t.direction, t.animated);
        driver.advance(kUIPageTransitionDuration / 2);
        // Half-way through, the frame still reads a full page width, not half of it, so the slide
        // is not made by changing this frame.
        EXPECT_EQ(s.b->view()->frame().origin.x, t.incomingX);
        // viewIfLoaded looks at the view without loading it. A's view keeps its superview just as
        // long as an animated turn runs.
        EXPECT_EQ(s.a->viewIfLoaded()->superview() != nullptr, t.animated);
        // With the half duration already spent, this step ends well past the turn.
        driver.advance(kUIPageTransitionDuration);
        EXPECT_EQ(s.b->view()->frame(), s.pager->view()->bounds());
        EXPECT_EQ(s.a->viewIfLoaded()->superview(), nullptr);
        // Turning to the page shown keeps it in place.
        s.pager->setViewControllers({s.b}, t.direction, t.animated);
        driver.advance(kUIPageTransitionDuration / 2);
        EXPECT_EQ(s.b->view()->frame(), s.pager->view()->bounds());
        s.window->setHidden(true);
    }
}

// The views of a running transition take no touches; afterwards they do.
TEST(Controllers, TouchesIgnoredDuringAnimatedTransitions) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Scene s(driver);
    s.navWith({s.a});
    int taps = 0;
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(100, 200, 100, 100));
    button->addAction([&](UIControl&, UIEvent*) { ++taps; }, UIControlEventTouchUpInside);
    // Asking for B's view loads it ahead of the push, so the button is in place when the
    // transition starts.
    s.b->view()->addSubview(button);
    s.nav->pushViewController(s.b, true);
    driver.advance(0.1);
    // (150, 250) is the middle of the button's frame. The same tap is repeated after the push and
    // counts then, so it is the transition that blocks it here.
    driver.tap(CGPointMake(150, 250));
    EXPECT_EQ(taps, 0);
    driver.advance(kUINavigationTransitionDuration);
    driver.tap(CGPointMake(150, 250));
    EXPECT_EQ(taps, 1);
    // The outgoing view gets its touches back as well, though it is no longer the one shown;
    // otherwise it would be dead after a pop.
    EXPECT_TRUE(s.a->view()->isUserInteractionEnabled());
}

// A controller released while its animated push runs lives until the push ends, then goes.
// A controller popped off the stack still has its navigation controller while it disappears, so it can set the bar
// back; once the pop has ended it has none.
TEST(Controllers, PoppedControllerKeepsItsNavigationWhileItDisappears) {
    class Leaving : public UIViewController {
    public:
        Lines* log = nullptr;
        // Asks for the navigation controller at the moment of the call, which is what the test
        // compares over the course of the pop.
        void note(const char* call) { log->push_back(std::string(call) + (navigationController() ? " nav" : " none")); }
        void viewWillDisappear(bool) override { note("willDisappear"); }
        void viewDidDisappear(bool) override { note("didDisappear"); }
        void didMoveToParentViewController(UIViewController* parent) override {
            // Logs the parent passed in and the navigation controller seen from here. "didMove
            // none none" means that the link is already cut when this call arrives.
            log->push_back(std::string("didMove ") + (parent ? "nav" : "none") +
                           (navigationController() ? " nav" : " none"));
        }
    };
    UIDriver driver(UIDriver::Measurer::Fixed);
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        Scene s(driver);
        auto leaving = UIViewController::create<Leaving>();
        leaving->log = &s.log;
        s.navWith({s.a, leaving});
        // Drops the lines from showing the stack, among them what this controller logged when it
        // went in.
        s.log.clear();
        s.nav->popViewControllerAnimated(animated);
        driver.advance(1);
        const std::string a = std::to_string(animated);
        // Both runs expect the same order, with the animated digit as the one difference. The link
        // is cut after both did calls and before the delegate's didShow.
        EXPECT_EQ(s.log, (Lines{"A load", "willDisappear nav", "A willAppear " + a, "willShow A", "didDisappear nav",
                                "A didAppear " + a, "didMove none none", "didShow A"}));
        EXPECT_EQ(leaving->parentViewController(), nullptr);
        s.window->setHidden(true);
    }
    {
        // The navigation controller let go during the pop: the popped one is left with no parent.
        Scene s(driver);
        auto leaving = UIViewController::create<Leaving>();
        Lines ignored;
        leaving->log = &ignored;
        s.navWith({s.a, leaving});
        s.nav->popViewControllerAnimated(true);
        // The window and the scene both let go of the navigation controller while the pop runs.
        // When that has ended, the popped controller must not point to it any more.
        s.window->setRootViewController(nullptr);
        s.nav.reset();
        EXPECT_TRUE(driver.settle(2)) << driver.lastReport();
        EXPECT_EQ(leaving->navigationController(), nullptr);
    }
}

// A top controller that lets its view go while a presented controller covers its navigation controller (a memory
// warning) has it back in place, below the bars, when the navigation controller shows again.
TEST(Controllers, CoveredNavigationPutsBackTheTopViewItsControllerLetGo) {
    class Dropping : public Probe {
    public:
        void didReceiveMemoryWarning() override {
            // Gives the view up when it is loaded and not on screen. It leaves its superview
            // before the controller lets it go, so the navigation controller's view does not keep
            // the old one.
            if (!isAppearingOrAppeared() && isViewLoaded()) {
                viewIfLoaded()->removeFromSuperview();
                setView(nullptr);
            }
        }
    };
    UIDriver driver(UIDriver::Measurer::Fixed);
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        Scene s(driver);
        auto top = UIViewController::create<Dropping>();
        top->name = "T";
        top->log = &s.log;
        s.navWith({s.a, top});
        // Once C covers the navigation controller, T has disappeared, which is what its memory
        // warning handler checks for.
        s.nav->presentViewController(s.c, animated);
        EXPECT_TRUE(driver.settle(2)) << driver.lastReport();
        UIApplication::sharedApplication().receiveMemoryWarning();
        ASSERT_FALSE(top->isViewLoaded());
        s.log.clear();
        // The dismissal needs T's view again, so T is loaded between C's willDisappear and its own
        // willAppear.
        s.nav->dismissViewControllerAnimated(animated);
        EXPECT_TRUE(driver.settle(2)) << driver.lastReport();
        ASSERT_TRUE(top->isViewLoaded());
        EXPECT_EQ(top->viewIfLoaded()->superview(), s.nav->viewIfLoaded());
        // The front of the subview list is the lowest in the stacking order. A view simply added
        // again would land on top and cover the bars.
        EXPECT_EQ(s.nav->viewIfLoaded()->subviews().front().get(), top->viewIfLoaded());
        EXPECT_EQ(top->viewIfLoaded()->frame(), s.nav->contentFrameForViewController(*top));
        EXPECT_EQ(
            s.log,
            (Lines{"C willDisappear " + std::to_string(animated), "T load", "T willAppear " + std::to_string(animated),
                   "C didDisappear " + std::to_string(animated), "T didAppear " + std::to_string(animated)}));
        // Shown again with its view in place, it is not put in twice.
        const auto count = s.nav->viewIfLoaded()->subviews().size();
        // A second round in which T keeps its view: the number of subviews must come out the same.
        s.nav->presentViewController(s.c, false);
        s.nav->dismissViewControllerAnimated(false);
        EXPECT_TRUE(driver.settle(2)) << driver.lastReport();
        EXPECT_EQ(s.nav->viewIfLoaded()->subviews().size(), count);
        s.window->setHidden(true);
    }
}

TEST(Controllers, NavigationReleasedMidPush) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    {
        Scene s(driver);
        s.navWith({s.a});
        s.nav->pushViewController(s.b, true);
        // From here to the reset of B, the references held outside the transition are dropped one
        // by one, so it is the running push that has to keep what it still needs.
        s.window->setRootViewController(nullptr);
        s.nav.reset();
        s.a.reset();
        s.b.reset();
        EXPECT_TRUE(driver.settle(2)) << driver.lastReport();
    }
    // The push must also let go at its end; a controller still held by it would be counted here.
    EXPECT_EQ(UIViewController::liveControllerCount(), 0u);
}

} // namespace
} // namespace pf
