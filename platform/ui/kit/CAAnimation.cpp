/*
 * Keeps animation settings that can be copied, and tracks transactions so that each one's
 * completion block runs after the animations that joined it. Nothing here draws or interpolates.
 * Setters and getters act on the innermost transaction, found through one process-wide state that
 * has no locking. An animation joins the current groups through joinOpen, which raises their live
 * counts, and hands the same list to leave when it stops. Whichever comes last, the commit or the
 * final leave, leads to finish.
 */
#include "platform/ui/kit/CAAnimation.h"

#include <cmath>
#include <limits>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace pf {

// State of one transaction, shared by the open list, the animations that joined and pending run
// loop tasks. The completion is due once committed is true and live, the number of joined
// animations that have not left, is 0; done keeps it from running twice.
struct CATransactionGroup {
    double duration = 0.25;
    bool disableActions = false;
    std::string timingFunction;
    std::function<void()> completion;
    int live = 0;
    bool committed = false;
    bool done = false;
};

double CACurrentMediaTime() {
    return Clock::monotonicTime();
}

// ---- CAAnimation

std::shared_ptr<CAAnimation> CAAnimation::animation() {
    return std::shared_ptr<CAAnimation>(new CAAnimation());
}

double CAAnimation::activeDuration() const {
    // A repeat count of 0 means one run. For example, 0.5 s repeated 3 times with autoreverse
    // gives 0.5 * 3 * 2 = 3 s.
    double repeats = mRepeatCount > 0 ? double(mRepeatCount) : 1;
    if (repeats >= 2147483648.0 || std::isinf(repeats)) {
        return std::numeric_limits<double>::infinity();
    }
    return mDuration * repeats * (mAutoreverses ? 2 : 1);
}

std::shared_ptr<CAAnimation> CAAnimation::makeEmpty() const {
    return animation();
}

// The started and stopped flags, timers and joined transactions are left out, so a copy begins
// unplayed even when its source is on a layer.
void CAAnimation::copyInto(CAAnimation& copy) const {
    copy.mBeginTime = mBeginTime;
    copy.mDuration = mDuration;
    copy.mRepeatCount = mRepeatCount;
    copy.mAutoreverses = mAutoreverses;
    copy.mRemovedOnCompletion = mRemovedOnCompletion;
    copy.mFillMode = mFillMode;
    copy.mTimingFunction = mTimingFunction;
    copy.mDelegate = mDelegate;
}

Id CAAnimation::copy() const {
    // Both calls are virtual: makeEmpty must build the same class whose copyInto runs, because the
    // overrides downcast the target with an unchecked static_cast.
    auto fresh = makeEmpty();
    copyInto(*fresh);
    return fresh;
}

void CAPropertyAnimation::copyInto(CAAnimation& copy) const {
    CAAnimation::copyInto(copy);
    auto& p = static_cast<CAPropertyAnimation&>(copy);
    p.mKeyPath = mKeyPath;
    p.mCumulative = mCumulative;
    p.mAdditive = mAdditive;
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animation() {
    return std::shared_ptr<CABasicAnimation>(new CABasicAnimation());
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = animation();
    a->setKeyPath(keyPath);
    return a;
}

std::shared_ptr<CAAnimation> CABasicAnimation::makeEmpty() const {
    return animation();
}

void CABasicAnimation::copyInto(CAAnimation& copy) const {
    CAPropertyAnimation::copyInto(copy);
    auto& b = static_cast<CABasicAnimation&>(copy);
    b.mFromValue = mFromValue;
    b.mToValue = mToValue;
    b.mByValue = mByValue;
}

std::shared_ptr<CATransition> CATransition::animation() {
    return std::shared_ptr<CATransition>(new CATransition());
}

std::shared_ptr<CAAnimation> CATransition::makeEmpty() const {
    return animation();
}

void CATransition::copyInto(CAAnimation& copy) const {
    CAAnimation::copyInto(copy);
    auto& t = static_cast<CATransition&>(copy);
    t.mType = mType;
    t.mSubtype = mSubtype;
}

// ---- CATransaction

namespace {

struct TransactionState {
    std::vector<std::shared_ptr<CATransactionGroup>> open;
    std::shared_ptr<CATransactionGroup> implicit;
};

TransactionState& transactions() {
    static TransactionState s;
    return s;
}

void finish(const std::shared_ptr<CATransactionGroup>& g) {
    if (g->done) {
        return;
    }
    // Marked done and emptied before the call, so a block that re-enters the transaction code
    // cannot run a second time.
    g->done = true;
    auto completion = std::move(g->completion);
    g->completion = nullptr;
    if (completion) {
        completion();
    }
}

void commitGroup(const std::shared_ptr<CATransactionGroup>& g, bool later) {
    g->committed = true;
    // Animations are still running, so the last leave will finish the group instead.
    if (g->live > 0) {
        return;
    }
    if (later) {
        RunLoop::main()->perform([g] { finish(g); });
    } else {
        finish(g);
    }
}

// The innermost open transaction; the implicit one (made on demand, committed on the next pass) when none is open.
std::shared_ptr<CATransactionGroup> innermost(bool make) {
    auto& s = transactions();
    if (!s.open.empty()) {
        return s.open.back();
    }
    if (!s.implicit && make) {
        auto g = std::make_shared<CATransactionGroup>();
        s.implicit = g;
        // The task holds its own reference to the group. By the time it runs, flush may have
        // committed this group and a newer implicit one may be in place, hence the two checks.
        RunLoop::main()->perform([g] {
            auto& st = transactions();
            if (st.implicit == g) {
                st.implicit = nullptr;
            }
            if (!g->committed) {
                commitGroup(g, false);
            }
        });
    }
    return s.implicit;
}

} // namespace

void CATransaction::begin() {
    auto g = std::make_shared<CATransactionGroup>();
    // Looks without creating, so begin alone makes no implicit transaction. The completion block
    // is not inherited.
    if (auto outer = innermost(false)) {
        g->duration = outer->duration;
        g->disableActions = outer->disableActions;
        g->timingFunction = outer->timingFunction;
    }
    transactions().open.push_back(g);
}

void CATransaction::commit() {
    auto& s = transactions();
    if (s.open.empty()) {
        return;
    }
    auto g = s.open.back();
    s.open.pop_back();
    commitGroup(g, true);
}

void CATransaction::flush() {
    auto& s = transactions();
    // Does nothing while an explicit transaction is open. The completion still waits for a later
    // run loop task, even with no animations.
    if (s.open.empty() && s.implicit) {
        auto g = std::move(s.implicit);
        s.implicit = nullptr;
        commitGroup(g, true);
    }
}

double CATransaction::animationDuration() {
    auto g = innermost(false);
    return g ? g->duration : 0.25;
}

void CATransaction::setAnimationDuration(double duration) {
    innermost(true)->duration = duration < 0 ? 0 : duration;
}

bool CATransaction::disableActions() {
    auto g = innermost(false);
    return g && g->disableActions;
}

void CATransaction::setDisableActions(bool disable) {
    innermost(true)->disableActions = disable;
}

std::function<void()> CATransaction::completionBlock() {
    auto g = innermost(false);
    return g ? g->completion : nullptr;
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    innermost(true)->completion = std::move(block);
}

// The reference points into the current group, so copy the string if it must outlive that
// transaction.
const std::string& CATransaction::animationTimingFunction() {
    static const std::string none;
    auto g = innermost(false);
    return g ? g->timingFunction : none;
}

void CATransaction::setAnimationTimingFunction(const std::string& name) {
    innermost(true)->timingFunction = name;
}

std::vector<std::shared_ptr<CATransactionGroup>> CATransaction::joinOpen() {
    auto& s = transactions();
    // Called for its side effect: with nothing open, it creates the implicit group picked up
    // below.
    innermost(true);
    std::vector<std::shared_ptr<CATransactionGroup>> groups = s.open;
    if (s.implicit) {
        // An implicit group made before begin is still pending and counts as the outermost, so it
        // waits for this animation too.
        groups.insert(groups.begin(), s.implicit);
    }
    for (auto& g : groups) {
        ++g->live;
    }
    return groups;
}

void CATransaction::leave(std::vector<std::shared_ptr<CATransactionGroup>>& groups) {
    // Emptying the caller's list first means a repeated leave, even from inside a completion,
    // cannot lower the counts twice.
    auto taken = std::move(groups);
    groups.clear();
    // Walks backwards so inner completions run before outer ones.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        auto& g = *it;
        if (--g->live == 0 && g->committed) {
            finish(g);
        }
    }
}

void CATransaction::reset() {
    auto& s = transactions();
    for (auto& g : s.open) {
        // Animations and queued tasks may still hold these groups; done makes their later finish a
        // no-op, so the dropped completions never run.
        g->done = true;
    }
    if (s.implicit) {
        s.implicit->done = true;
    }
    s = TransactionState{};
}

} // namespace pf
