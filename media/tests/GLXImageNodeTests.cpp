/*
 * Builds small graphs of image sources, filters and targets, pushes frames through them and checks
 * which framebuffer reaches whom, at what time and with how many locks. The table-driven test
 * gives each case its own log, written by the probes at the graph's ends and by the case's own
 * notes, and compares it as one line of text. The later tests read pixels back instead, for a
 * two-input sum, for the state that preparation leaves behind and for the repeatability of a
 * longer chain. In the graphs that push frames, targets are linked first and then at least the
 * first source is started, which prepares the nodes below it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "media/gl/GLXImageFilter.h"
#include "media/gl/GLXImageGaussianBlurFilter.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImagePicture.h"
#include "media/gl/GLXImageToneCurveFilter.h"
#include "media/gl/GLXImageTwoInputFilter.h"
#include "media/tests/GraphTestSupport.h"

namespace {

using namespace graphtest;
using pf::gltest::Pixels;

// Names framebuffers in the order they are first seen: f1, f2, ...
class Names {
public:
    // Naming is a side effect: the first mention of a framebuffer, by a probe or by a case's note,
    // fixes its number. Adding a note before a push can therefore renumber the framebuffers that
    // follow. A null pointer gives "nil" and uses up no number.
    std::string of(const GLXFramebuffer* framebuffer) {
        if (!framebuffer) {
            return "nil";
        }
        // The new name is built from the size before the insertion, so the first is f1. For a
        // pointer already known, emplace inserts nothing and the earlier name is returned.
        auto [it, added] = mNames.emplace(framebuffer, "f" + std::to_string(mNames.size() + 1));
        return it->second;
    }

private:
    // Keyed by address and owning nothing, so a name is only meaningful while its framebuffer
    // lives.
    std::map<const GLXFramebuffer*, std::string> mNames;
};

std::string timeText(pf::CMTime time) {
    // Tested before the conversion, because an invalid time has no number of seconds worth
    // printing.
    if (pf::CMTIME_IS_INVALID(time)) {
        return "invalid";
    }
    char text[32];
    // %g drops trailing zeros, so 10.5 s is logged as "10.5" and 9 s as "9", which is how the
    // expected texts spell them.
    std::snprintf(text, sizeof text, "%g", pf::CMTimeGetSeconds(time));
    return text;
}

// A target that writes what it is told into the case's log: "name:set f1", "name:ready@t f1 locks=n from-out=nil".
class Probe : public GLXImageInput {
public:
    // The log and the names are kept by reference and shared by the probes of a case, so both must
    // outlive the probe.
    Probe(std::string name, std::vector<std::string>& log, Names& names)
        : mName(std::move(name)), mLog(log), mNames(names) {}

    void didAddToImageOutput(GLXImageOutput&) override { mLog.push_back(mName + ":added"); }
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput&) override {
        // The new framebuffer is locked before the old one is unlocked, so being handed the same
        // one again never lets its count fall to zero in between.
        if (framebuffer) {
            framebuffer->lock();
        }
        if (mInput) {
            mInput->unlock();
        }
        mInput = framebuffer;
        mLog.push_back(mName + ":set " + mNames.of(framebuffer.get()));
    }
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) override {
        // Built before the probe gives its own lock back, so the logged count includes it:
        // "locks=1" means that nobody else holds the framebuffer at that moment.
        std::string entry = mName + ":ready@" + timeText(time) + " " + mNames.of(mInput.get());
        if (mInput) {
            entry +=
                " locks=" + std::to_string(mInput->referenceCount()) + " option=" + std::to_string(mInput->option());
        }
        // What the pushing node still keeps as its output while it tells its targets; "nil" means
        // that it has already let go of it.
        entry += " out=" + mNames.of(output.outputFramebuffer().get());
        mLog.push_back(entry);
        // The lock taken in setInputFramebuffer ends here. Clearing the pointer makes a further
        // ready without a new hand-over log "nil" and stops the same lock from being given back
        // twice.
        if (mInput) {
            mInput->unlock();
            mInput = nullptr;
        }
    }
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>&) override {}
    bool finishProcessing() override {
        mLog.push_back(mName + ":finish");
        return result;
    }
    void cancelProcessing() override { mLog.push_back(mName + ":cancel"); }

    // The answer finishProcessing gives; a case sets it to false to play a node that finished
    // badly.
    bool result = true;

private:
    std::string mName;
    std::vector<std::string>& mLog;
    Names& mNames;
    std::shared_ptr<GLXFramebuffer> mInput;
};

// Adds the two inputs channel by channel, alpha included, so a missing or doubled input shows in
// the numbers, while swapping the inputs does not.
const char* kSumShader = R"(varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
void main()
{
    gl_FragColor = texture2D(inputImageTexture, textureCoordinate) + texture2D(inputImageTexture2, textureCoordinate2);
}
)";

std::string joined(const std::vector<std::string>& log) {
    std::string out;
    for (const auto& entry : log) {
        // The separator goes in front of an entry once something has been written, so the text
        // neither starts nor ends with one.
        out += (out.empty() ? "" : " | ") + entry;
    }
    return out;
}

// The node model's edge cases. Each builds a small graph on the GL thread, pushes frames and answers its log.
TEST_F(GraphTest, NodesPushHoldAndPassFramesAsTheGraphAsks) {
    // What one case works with. A new one is made for each case, so its log starts empty and its
    // names start again at f1.
    struct World {
        std::vector<std::string> log;
        Names names;
        std::shared_ptr<GLXImageContext> context;
        std::shared_ptr<Probe> probe(const std::string& name) { return std::make_shared<Probe>(name, log, names); }
        std::shared_ptr<FrameSource> source() { return std::make_shared<FrameSource>(); }
        Pixels picture = pf::gltest::pattern(kSize, kSize, 4);
        void note(const std::string& text) { log.push_back(text); }
        // The cache's framebuffers of the option, in the order they were made (preparation has already added the
        // render target a node warms up in).
        std::vector<std::shared_ptr<GLXFramebuffer>> cached(int option) const {
            // Returns shared pointers, so the framebuffers stay alive for the case to inspect. An
            // option nobody has fetched gives an empty list, on which the cases' at(0) would
            // throw.
            std::vector<std::shared_ptr<GLXFramebuffer>> out;
            for (const auto& f : context->framebufferCache()) {
                if (f->option() == option) {
                    out.push_back(f);
                }
            }
            return out;
        }
    };
    struct Case {
        const char* name;
        std::function<void(World&)> run;
        // The whole log in order: an extra, missing or reordered event fails the case as much as a
        // wrong count does.
        const char* expected;
    };
    const Case cases[] = {
        {"addTarget twice",
         [](World& w) {
             auto source = w.source();
             auto p = w.probe("p");
             w.note(source->addTarget(p) ? "yes" : "no");
             // The refused second add also leaves no second "p:added" in the log, so the target
             // was not told again.
             w.note(source->addTarget(p) ? "yes" : "no");
             w.note(std::to_string(source->targets().size()));
         },
         "p:added | yes | no | 1"},
        {"a range of [10 s, 11 s) renders 10.5 s and passes 9 s on untouched",
         [](World& w) {
             auto source = w.source();
             auto filter = std::make_shared<GLXImageFilter>();
             auto p = w.probe("p");
             // 10.5 s lies inside the range, so the probe gets a framebuffer of option 2, a render
             // target. 9 s lies outside, and it gets one of option 0, the source's own.
             filter->setTimeRange(pf::CMTimeRangeMake(seconds(10), seconds(1)));
             source->addTarget(filter);
             filter->addTarget(p);
             source->start(w.context);
             source->pushRGBA(w.picture, seconds(10.5));
             source->pushRGBA(w.picture, seconds(9));
             // The first option 0 framebuffer in the cache turns out to be the f2 that the probe
             // got from the second push, so that frame reached it without a copy, and the source
             // used the same framebuffer for both pushes.
             w.note("source's " + w.names.of(w.cached(0).at(0).get()));
         },
         "p:added | p:set f1 | p:ready@10.5 f1 locks=1 option=2 out=nil | p:set f2 | p:ready@9 f2 locks=1 option=0 "
         "out=nil | "
         "source's f2"},
        {"two targets hold a lock each until they are told, one after the other",
         [](World& w) {
             auto source = w.source();
             auto filter = std::make_shared<GLXImageFilter>();
             source->addTarget(filter);
             // Nothing but the filter holds these two probes after this line, so the log depends
             // on addTarget keeping its targets alive.
             filter->addTarget(w.probe("a"));
             filter->addTarget(w.probe("b"));
             source->start(w.context);
             source->pushRGBA(w.picture, seconds(1));
             // The render target added by the preparation and used again for this frame. Both
             // probes lock it before either is told, so a sees 2 locks, b sees 1 after a has let
             // go, and 0 are left.
             auto rendered = w.cached(2).at(0);
             w.note("after " + w.names.of(rendered.get()) + " locks=" + std::to_string(rendered->referenceCount()));
             // With no lock left, the cache hands out f1 again instead of making another. The
             // fetch itself takes a lock, which the unlock below gives back.
             auto next = w.context->fetchFramebufferWithOption(2);
             w.note("next fetch " + w.names.of(next.get()));
             next->unlock();
         },
         "a:added | b:added | a:set f1 | b:set f1 | a:ready@1 f1 locks=2 option=2 out=nil | "
         "b:ready@1 f1 locks=1 option=2 out=nil | after f1 locks=0 | next fetch f1"},
        {"pushes run depth first",
         [](World& w) {
             auto source = w.source();
             auto first = std::make_shared<GLXImageFilter>();
             auto second = std::make_shared<GLXImageFilter>();
             // The first filter's whole branch runs before the second filter gets the frame, so
             // a:ready comes before b:set. By then a has unlocked f1, and the second filter can
             // render into the same target.
             source->addTarget(first);
             source->addTarget(second);
             first->addTarget(w.probe("a"));
             second->addTarget(w.probe("b"));
             source->start(w.context);
             source->pushRGBA(w.picture, seconds(1));
         },
         "a:added | b:added | a:set f1 | a:ready@1 f1 locks=1 option=2 out=nil | b:set f1 | "
         "b:ready@1 f1 locks=1 option=2 out=nil"},
        {"a two-input node takes its first source as base and waits for both",
         [](World& w) {
             auto a = w.source(), b = w.source();
             auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
             // The order of these two calls decides the places: a becomes the first input and b
             // the second, whichever pushes first.
             a->addTarget(blend);
             b->addTarget(blend);
             blend->addTarget(w.probe("p"));
             a->start(w.context);
             b->start(w.context);
             // The second input alone brings nothing to the probe. Once a has pushed, the result
             // carries a's time, 1 s, and not the 2 s of b.
             b->pushRGBA(w.picture, seconds(2));
             w.note("b alone");
             a->pushRGBA(w.picture, seconds(1));
         },
         "p:added | b alone | p:set f1 | p:ready@1 f1 locks=1 option=2 out=nil"},
        {"a first input outside the range passes on and the second is unlocked",
         [](World& w) {
             auto a = w.source(), b = w.source();
             auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
             blend->setTimeRange(pf::CMTimeRangeMake(seconds(10), seconds(1)));
             a->addTarget(blend);
             b->addTarget(blend);
             blend->addTarget(w.probe("p"));
             a->start(w.context);
             b->start(w.context);
             a->pushRGBA(w.picture, seconds(9));
             b->pushRGBA(w.picture, seconds(9));
             // Both source framebuffers are checked, the one passed on and the one not used: each
             // must have no lock and no texture left, so a frame outside the range leaves nothing
             // held.
             for (const auto& f : w.cached(0)) {
                 w.note(w.names.of(f.get()) + " locks=" + std::to_string(f->referenceCount()) +
                        (f->texture() == 0 ? " empty" : ""));
             }
         },
         "p:added | p:set f1 | p:ready@9 f1 locks=1 option=0 out=nil | f1 locks=0 empty | f2 locks=0 empty"},
        {"a nil second input passes the first on",
         [](World& w) {
             auto a = w.source(), b = w.source();
             auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
             a->addTarget(blend);
             b->addTarget(blend);
             blend->addTarget(w.probe("p"));
             a->start(w.context);
             a->pushRGBA(w.picture, seconds(3));
             // A push without a framebuffer still counts as the second input's arrival; otherwise
             // the node would wait for ever. Option 0 in the log shows that the first input went
             // on without being rendered.
             b->pushNothing(seconds(3));
         },
         "p:added | p:set f1 | p:ready@3 f1 locks=1 option=0 out=nil"},
        {"an invalid first time pushes at the second's time",
         [](World& w) {
             auto a = w.source(), b = w.source();
             auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
             a->addTarget(blend);
             b->addTarget(blend);
             blend->addTarget(w.probe("p"));
             a->start(w.context);
             b->start(w.context);
             // A time that is not valid cannot date the push, so the 5 s of the second input is
             // used. Option 0 shows that a source's frame is passed on and nothing is rendered.
             a->pushRGBA(w.picture, pf::kCMTimeInvalid);
             b->pushRGBA(w.picture, seconds(5));
         },
         "p:added | p:set f1 | p:ready@5 f1 locks=1 option=0 out=nil"},
        {"a second hand-over before the other input came gives the first one's lock back",
         [](World& w) {
             auto a = w.source(), b = w.source();
             auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
             a->addTarget(blend);
             b->addTarget(blend);
             blend->addTarget(w.probe("p"));
             a->start(w.context);
             // Fetched by hand so that the case can follow their locks. The first is still locked
             // when the second is fetched, so they are two different framebuffers.
             auto first = w.context->fetchFramebufferWithOption(1);
             auto second = w.context->fetchFramebufferWithOption(1);
             b->pushFramebuffer(first, seconds(1));
             b->pushFramebuffer(second, seconds(1));
             // One is subtracted for the lock the case itself holds from the fetch, which leaves
             // the blend's share: 0 for the replaced framebuffer and 1 for the one that waits.
             w.note(w.names.of(first.get()) + " locks=" + std::to_string(first->referenceCount() - 1));
             w.note(w.names.of(second.get()) + " locks=" + std::to_string(second->referenceCount() - 1));
             // The base completes the pair: the blend renders into a target, named f3 because the
             // notes already used f1 and f2, and then gives up its lock on the second framebuffer.
             a->pushRGBA(w.picture, seconds(1));
             w.note(w.names.of(second.get()) + " locks=" + std::to_string(second->referenceCount() - 1));
             first->unlock();
             second->unlock();
         },
         "p:added | f1 locks=0 | f2 locks=1 | p:set f3 | p:ready@1 f3 locks=1 option=2 out=nil | f2 locks=0"},
        {"cancelling reaches every node and leaves none with targets or inputs",
         [](World& w) {
             auto a = w.source(), b = w.source();
             auto filter = std::make_shared<GLXImageFilter>();
             auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
             a->addTarget(filter);
             filter->addTarget(blend);
             b->addTarget(blend);
             blend->addTarget(w.probe("p"));
             a->start(w.context);
             b->start(w.context);
             a->pushRGBA(w.picture, seconds(1)); // the blend now holds its base, waiting
             w.note(std::string("held ") + (blend->inputFramebuffer() ? "yes" : "no"));
             // Goes down through the filter and the blend to the probe. The blend has dropped its
             // targets by the time b is cancelled, so the probe logs one cancel and not two.
             a->cancel();
             b->cancel();
             w.note("targets " + std::to_string(filter->targets().size() + blend->targets().size()) + " inputs " +
                    std::to_string(bool(filter->inputFramebuffer()) + bool(blend->inputFramebuffer()) +
                                   bool(blend->inputFramebuffer2())));
             int locked = 0;
             // Summed over the whole cache and not just the blend's inputs, so a lock left behind
             // by any node of the graph would show.
             for (const auto& f : w.context->framebufferCache()) {
                 locked += f->referenceCount();
             }
             w.note("locks " + std::to_string(locked));
         },
         "p:added | held yes | p:cancel | targets 0 inputs 0 | locks 0"},
        {"finishing answers whether every node below finished well",
         [](World& w) {
             auto a = w.source();
             auto filter = std::make_shared<GLXImageFilter>();
             auto good = w.probe("good"), bad = w.probe("bad");
             // One bad answer among the targets must make the whole finish answer false, although
             // the other finished well. Both probes still log their finish, and the filter lets go
             // of both.
             bad->result = false;
             a->addTarget(filter);
             filter->addTarget(good);
             filter->addTarget(bad);
             a->start(w.context);
             w.note(a->finish() ? "finished well" : "finished badly");
             w.note("targets " + std::to_string(filter->targets().size()));
         },
         "good:added | bad:added | good:finish | bad:finish | finished badly | targets 0"},
    };
    for (const Case& c : cases) {
        World world;
        // The cases share the fixture's one context, while their logs and names are separate.
        world.context = context;
        gl([&] {
            c.run(world);
            // Empties the shared cache after the case's own nodes have gone out of scope, so that
            // the next case does not start with this one's framebuffers.
            context->clearAllFramebuffers();
        });
        EXPECT_EQ(c.expected, joined(world.log)) << c.name;
    }
}

// The sum of two pictures through a two-input node, read back through the sink: the base and the overlay each at
// their own place, whichever source pushes first.
TEST_F(GraphTest, ATwoInputNodeRendersBothInputsWhicheverComesFirst) {
    // The sums, (40 + 0, 0 + 30, 0 + 20, 100 + 50) = (40, 30, 20, 150), stay below 255, so no
    // channel is clamped and each input can be told from the result.
    Pixels base = solid(40, 0, 0, 100), overlay = solid(0, 30, 20, 50);
    for (bool overlayFirst : {false, true}) {
        auto a = std::make_shared<FrameSource>(), b = std::make_shared<FrameSource>();
        auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
        auto sink = std::make_shared<ReadbackSink>();
        gl([&] {
            a->addTarget(blend);
            b->addTarget(blend);
            blend->addTarget(sink);
            a->start(context);
            b->start(context);
            if (overlayFirst) {
                b->pushRGBA(overlay, seconds(0));
                a->pushRGBA(base, seconds(0));
            } else {
                a->pushRGBA(base, seconds(0));
                b->pushRGBA(overlay, seconds(0));
            }
        });
        // Two pushes must give one frame: the first only fills its place in the blend.
        ASSERT_EQ(1u, sink->frames.size());
        EXPECT_EQ(solid(40, 30, 20, 150), sink->frames[0].rgba) << overlayFirst;
        // Both sources were started above the same blend, yet the sink is prepared once.
        EXPECT_EQ(1, sink->prepared);
    }
}

// Preparation draws each node once, unseen, in its inputs' layouts (so the renderer's first frame of a run is not
// the one that readies its draw state): the draw borrows one render target of the cache and gives it back, and
// the node holds nothing of it afterwards.
TEST_F(GraphTest, PreparingANodeDrawsItOnceUnseenAndHoldsNothing) {
    // The formats are asked of nodes whose files do not exist and which were never started, so the
    // answer must not depend on a decoded picture or a running graph.
    EXPECT_EQ(GLenum(GL_BGRA), GLXImageMovie("/nonexistent/movie.mp4").outputTextureFormat());
    EXPECT_EQ(GLenum(GL_BGRA), GLXImagePicture("/nonexistent/picture.png").outputTextureFormat());
    EXPECT_EQ(GLenum(GL_RGBA), GLXImageFilter().outputTextureFormat());

    auto a = std::make_shared<FrameSource>(), b = std::make_shared<FrameSource>();
    auto blend = std::make_shared<GLXImageTwoInputFilter>(kSumShader);
    auto sink = std::make_shared<ReadbackSink>();
    gl([&] {
        a->addTarget(blend);
        b->addTarget(blend);
        blend->addTarget(sink);
        // Inside the lambda a failed ASSERT leaves only the lambda, not the test. The frame count
        // checked after it then fails as well, before a missing frame is read.
        ASSERT_TRUE(context->framebufferCache().empty());
        a->start(context);
        b->start(context);
        // Starting the second source adds no other target, so the blend was not drawn into a new
        // one for each source.
        ASSERT_EQ(1u, context->framebufferCache().size());
        const auto& target = context->framebufferCache()[0];
        EXPECT_EQ(2, target->option());
        // The target stays in the cache with no lock, ready for the first real frame.
        EXPECT_EQ(0, target->referenceCount());
        EXPECT_FALSE(blend->inputFramebuffer());
        EXPECT_FALSE(blend->inputFramebuffer2());
        EXPECT_FALSE(blend->outputFramebuffer());
        EXPECT_EQ(1, sink->prepared);
        EXPECT_TRUE(sink->frames.empty());

        // A real pair after the preparation must give the plain sum, so nothing of the unseen draw
        // is left in the result.
        a->pushRGBA(solid(40, 0, 0, 100), seconds(0));
        b->pushRGBA(solid(0, 30, 20, 50), seconds(0));
    });
    ASSERT_EQ(1u, sink->frames.size());
    EXPECT_EQ(solid(40, 30, 20, 150), sink->frames[0].rgba);
}

// A chain of a blend, a blur and a tone curve, run on two contexts one after the other, gives the same bytes.
TEST(GLXImageGraphTest, TwoRunsGiveIdenticalBytes) {
    const Pixels base = pf::gltest::pattern(kSize, kSize, 121), overlay = pf::gltest::pattern(kSize, kSize, 122);
    auto run = [&] {
        // Each run makes a context of its own, so the second cannot profit from framebuffers or
        // draw state that the first left behind.
        auto context = GLXImageContext::create(pf::CGSize{kSize, kSize}, 0.5);
        auto a = std::make_shared<FrameSource>(), b = std::make_shared<FrameSource>();
        auto blend = std::make_shared<GLXImageNormalBlendFilter>();
        auto blur = std::make_shared<GLXImageGaussianBlurFilter>();
        auto curve = std::make_shared<GLXImageToneCurveFilter>();
        // Black is lifted to 0.1 and white lowered to 0.8, so the curve visibly changes the
        // picture and cannot pass for a node that does nothing.
        curve->setRgbCompositeControlPoints({{0, 0.1f}, {0.4f, 0.7f}, {1, 0.8f}});
        auto sink = std::make_shared<ReadbackSink>();
        context->runSynchronously([&] {
            a->addTarget(blend);
            b->addTarget(blend);
            blend->addTarget(blur);
            blur->addTarget(curve);
            curve->addTarget(sink);
            a->start(context);
            b->start(context);
            blur->setBlurRadiusInPixels(3);
            // The same two pictures are pushed three times with only the time changing, so the
            // frames within a run can be compared with each other too.
            for (int frame = 0; frame < 3; ++frame) {
                a->pushRGBA(base, seconds(frame));
                b->pushRGBA(overlay, seconds(frame));
            }
            a->finish();
            b->finish();
        });
        // The sink's frames are bytes already read back, so they can still be returned once the
        // context is gone.
        context->invalidate();
        return sink->frames;
    };
    auto first = run(), second = run();
    ASSERT_EQ(3u, first.size());
    ASSERT_EQ(3u, second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].rgba, second[i].rgba) << i;
        // Checks that no frame depends on the ones before it, as it would if a node kept pixels
        // from an earlier push.
        EXPECT_EQ(first[0].rgba, first[i].rgba) << i;
    }
    // Guards the comparisons above: a chain that merely passed the base on would also be identical
    // in both runs.
    EXPECT_NE(base, first[0].rgba);
}

} // namespace
