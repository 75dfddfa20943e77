/*
 * Tracks which animation group owns each changing property of a view and decides when the group's
 * callbacks run; it computes no in-between values. A group is opened by animate or
 * beginAnimations, gathers members as view setters call noteChange, and is then committed. From
 * there it ends by timer, or early once its last member is superseded or removed, and both ways
 * lead to complete. All of this lives in one shared state without a lock, so it has to be used
 * from a single thread.
 */
#include "platform/ui/kit/UIViewAnimation.h"

#include <map>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
namespace {

// One animation block. While it is open the setters fill it in and liveMembers counts its entries
// in the active map; committed then lets it complete, and done makes sure that happens once.
struct Group {
    std::string animationID;
    Id context;
    double duration = 0.2;
    double delay = 0;
    unsigned options = 0;
    float repeatCount = 0;
    UIViewAnimation::Completion completion;
    std::weak_ptr<const void> delegate;
    // Tells a group that never had a delegate from one whose delegate has died: only the second
    // loses its callbacks.
    bool hasDelegate = false;
    UIViewAnimation::WillStart willStart;
    UIViewAnimation::DidStop didStop;
    int liveMembers = 0;
    bool allFinished = true;
    bool committed = false;
    bool done = false;
    std::vector<uint64_t> timers;
    // The layer transactions open at commit: their completion blocks wait for this animation.
    std::vector<std::shared_ptr<CATransactionGroup>> transactions;
};

using Key = std::pair<const UIView*, std::string>;

// The open groups form a stack whose last entry receives the changes. The active map gives each
// view property a single owner, and pending keeps committed groups alive until they complete.
struct State {
    std::vector<std::shared_ptr<Group>> open;
    std::map<Key, std::shared_ptr<Group>> active;
    std::vector<std::shared_ptr<Group>> pending;
    bool enabled = true;
};

State& state() {
    static State s;
    return s;
}

bool delegateGone(const Group& g) {
    return g.hasDelegate && g.delegate.expired();
}

void complete(const std::shared_ptr<Group>& g, bool finished) {
    if (g->done) {
        return;
    }
    // Set before any callback, so a callback that leads back here for the same group finds it
    // finished.
    g->done = true;
    // A group that ends early drops its outstanding timers, including a start callback still
    // waiting for its delay.
    for (auto token : g->timers) {
        RunLoop::main()->cancelPerform(token);
    }
    std::erase(state().pending, g);
    if (g->didStop && !delegateGone(*g)) {
        g->didStop(g->animationID, finished, g->context);
    }
    if (g->completion) {
        g->completion(finished);
    }
    // Comes last, so the layer transactions that wait for this group are released after its own
    // callbacks have run.
    CATransaction::leave(g->transactions);
}

// Stops can happen in the middle of a view's setter or destructor, so user callbacks wait for the
// run loop. The captured pointer keeps the group alive until then.
void completeLater(const std::shared_ptr<Group>& g, bool finished) {
    RunLoop::main()->perform([g, finished] { complete(g, finished); });
}

// One member stopped; the group completes with its last member.
void stopMember(const std::shared_ptr<Group>& g, bool finished, bool now) {
    // One interrupted member makes the whole group report false, even if the others run to their
    // end.
    g->allFinished = g->allFinished && finished;
    // An open group may drop to zero members and gain more later, so the decision is left to
    // commit.
    if (--g->liveMembers > 0 || !g->committed) {
        return;
    }
    if (now) {
        complete(g, g->allFinished);
    } else {
        completeLater(g, g->allFinished);
    }
}

void commit(const std::shared_ptr<Group>& g) {
    auto& s = state();
    g->committed = true;
    g->transactions = CATransaction::joinOpen();
    auto loop = RunLoop::main();
    bool repeats = (g->options & UIViewAnimationOptionRepeat) || g->repeatCount > 0;
    if (g->liveMembers == 0 || g->duration <= 0) {
        // Nothing to animate: the members (if any) stop at once.
        for (auto it = s.active.begin(); it != s.active.end();) {
            it = it->second == g ? s.active.erase(it) : std::next(it);
        }
        g->liveMembers = 0;
        // Queued ahead of the completion below. Even an empty group reports through the run loop,
        // not from inside commit.
        if (g->willStart && !delegateGone(*g)) {
            auto willStart = g->willStart;
            auto weak = std::weak_ptr<Group>(g);
            loop->perform([weak, willStart] {
                if (auto group = weak.lock(); group && !delegateGone(*group)) {
                    willStart(group->animationID, group->context);
                }
            });
        }
        s.pending.push_back(g);
        completeLater(g, true);
        return;
    }
    s.pending.push_back(g);
    if (g->willStart) {
        // The timers hold the group weakly; pending is what keeps it alive, so a dropped group is
        // not held by its own timers.
        std::weak_ptr<Group> weak = g;
        g->timers.push_back(loop->performAfterDelay(
            [weak] {
                auto group = weak.lock();
                if (group && !group->done && group->willStart && !delegateGone(*group)) {
                    group->willStart(group->animationID, group->context);
                }
            },
            g->delay, {kRunLoopCommonModes}));
    }
    if (repeats) {
        // Such a group ends once all of its members have been superseded or removed.
        return; // never completes on its own
    }
    std::weak_ptr<Group> weak = g;
    g->timers.push_back(loop->performAfterDelay(
        [weak] {
            auto group = weak.lock();
            if (!group || group->done) {
                return;
            }
            auto& st = state();
            // The entries go before the callbacks run, so a completion block that animates the
            // same property again does not find this group as the old owner.
            for (auto it = st.active.begin(); it != st.active.end();) {
                it = it->second == group ? st.active.erase(it) : std::next(it);
            }
            group->liveMembers = 0;
            // Runs after delay plus duration: a delay of 0.1 and a duration of 0.2 complete the
            // group 0.3 after the commit.
            complete(group, group->allFinished);
        },
        g->delay + g->duration, {kRunLoopCommonModes}));
}

} // namespace

// The group is open only while the block runs. A nested call opens its own group on top, with its
// own timing, and commits it first.
void UIViewAnimation::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                              Completion completion) {
    auto g = std::make_shared<Group>();
    g->duration = duration;
    g->delay = delay;
    g->options = options;
    g->completion = std::move(completion);
    state().open.push_back(g);
    if (animations) {
        animations();
    }
    // Removed by identity instead of popping the last entry, because the block may have left a
    // group of its own open above this one.
    std::erase(state().open, g);
    commit(g);
}

void UIViewAnimation::beginAnimations(const std::string& animationID, Id context) {
    auto g = std::make_shared<Group>();
    g->animationID = animationID;
    g->context = std::move(context);
    state().open.push_back(g);
}

namespace {
// The innermost open group, or nullptr. The setters below therefore do nothing outside a begin and
// commit pair.
Group* current() {
    auto& open = state().open;
    return open.empty() ? nullptr : open.back().get();
}
} // namespace

void UIViewAnimation::setAnimationDuration(double duration) {
    if (auto* g = current()) {
        g->duration = duration;
    }
}

void UIViewAnimation::setAnimationDelay(double delay) {
    if (auto* g = current()) {
        g->delay = delay;
    }
}

void UIViewAnimation::setAnimationCurve(UIViewAnimationCurve curve) {
    if (auto* g = current()) {
        // The curve sits in bits 16 and 17 of the options. The old value is cleared first, as
        // otherwise curve 1 set over curve 2 would read as 3.
        g->options = (g->options & ~(3u << 16)) | (unsigned(curve) << 16);
    }
}

void UIViewAnimation::setAnimationRepeatCount(float count) {
    if (auto* g = current()) {
        g->repeatCount = count;
    }
}

void UIViewAnimation::setAnimationDelegate(const std::weak_ptr<const void>& delegate) {
    if (auto* g = current()) {
        g->delegate = delegate;
        // A delegate that is already gone when set counts as none, so the callbacks still run.
        g->hasDelegate = !delegate.expired();
    }
}

void UIViewAnimation::setAnimationWillStartSelector(WillStart selector) {
    if (auto* g = current()) {
        g->willStart = std::move(selector);
    }
}

void UIViewAnimation::setAnimationDidStopSelector(DidStop selector) {
    if (auto* g = current()) {
        g->didStop = std::move(selector);
    }
}

void UIViewAnimation::commitAnimations() {
    auto& open = state().open;
    if (open.empty()) {
        return;
    }
    auto g = open.back();
    open.pop_back();
    commit(g);
}

bool UIViewAnimation::areAnimationsEnabled() {
    return state().enabled;
}

void UIViewAnimation::setAnimationsEnabled(bool enabled) {
    // Groups can still be opened and committed while this is off. They gather no members and so
    // complete on the run loop without waiting for their duration.
    state().enabled = enabled;
}

void UIViewAnimation::noteChange(const UIView& view, const char* key) {
    auto& s = state();
    if (s.open.empty() || !s.enabled) {
        return;
    }
    auto g = s.open.back();
    Key k{&view, key};
    auto it = s.active.find(k);
    if (it != s.active.end()) {
        // Setting the same property twice in one group counts as one member, which keeps
        // liveMembers equal to the group's entries in the map.
        if (it->second == g) {
            return;
        }
        auto old = it->second;
        s.active.erase(it);
        stopMember(old, false, false); // superseded
    }
    s.active[k] = g;
    ++g->liveMembers;
}

// A group is listed once for each property it held on this view, so each stop matches one counted
// member. Entries leave the map before any group is stopped.
void UIViewAnimation::removeAll(const UIView& view) {
    auto& s = state();
    std::vector<std::shared_ptr<Group>> stopped;
    for (auto it = s.active.begin(); it != s.active.end();) {
        if (it->first.first == &view) {
            stopped.push_back(it->second);
            it = s.active.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& g : stopped) {
        stopMember(g, false, false);
    }
}

bool UIViewAnimation::isAnimating(const UIView& view) {
    for (auto& [k, g] : state().active) {
        if (k.first == &view) {
            return true;
        }
    }
    return false;
}

bool UIViewAnimation::ignoresTouches(const UIView& view) {
    auto& active = state().active;
    // Keys sort by view first, so the entries of one view lie side by side and the loop can stop
    // at the next view.
    for (auto it = active.lower_bound(Key{&view, std::string()}); it != active.end() && it->first.first == &view;
         ++it) {
        const Group& g = *it->second;
        // Groups still open do not block touches; only committed ones do, unless they allow
        // interaction.
        if (g.committed && !g.done && !(g.options & UIViewAnimationOptionAllowUserInteraction)) {
            return true;
        }
    }
    return false;
}

size_t UIViewAnimation::pendingCount() {
    return state().pending.size();
}

void UIViewAnimation::reset() {
    auto& s = state();
    for (auto& g : s.pending) {
        // Completions already queued still hold their groups, so the mark makes them return
        // without calling anything. The fresh state below also turns animations back on.
        g->done = true;
    }
    s = State{};
}

} // namespace pf
