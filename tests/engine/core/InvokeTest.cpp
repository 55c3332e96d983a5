// Delayed calls by member: timing, cancelling, repeating, and their life
// across deactivation and destruction.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Schedules member calls from a script at a known frame and compares the frame numbers in which
// they ran. At 60 frames per second a delay of s seconds made in frame f comes due in frame f + 60
// s, which gives the expected numbers throughout. Caller records the frames, Orderer the order,
// and Rig supplies a new world where a test needs the frame count to begin afresh.
class InvokeTest : public CoreTest {};

// Ping does nothing until pings is set. With invokeOnDisable on, the component makes a new call
// while it is being switched off, which is also the case during destruction.
struct Caller : Component {
    std::vector<int64_t>* pings = nullptr;  // outside, so it can be read after a destroy
    std::vector<int64_t> pongs;
    bool invokeOnDisable = false;
    void Ping() {
        if (pings) pings->push_back(time().frameCount);
    }
    void Pong() { pongs.push_back(time().frameCount); }
    void onDisable() override {
        if (invokeOnDisable) invoke(&Caller::Ping, 0.0f);
    }
};

// The members are initialised in the order written, and the references need w to exist first, so w
// has to stay at the top. Director is a root of its own, so its script keeps running when Parent
// or Self is switched off or destroyed.
struct Rig {
    World w;
    std::vector<int64_t> pings;
    SceneObject& parent = w.createObject("Parent");
    SceneObject& self = w.createObject("Self", &parent);
    Caller& caller = self.addComponent<Caller>();
    Script& script = w.createObject("Director").addComponent<Script>();
    Rig() { caller.pings = &pings; }
};

TEST_F(InvokeTest, DelayedCallRunsOnceWhenItsScaledDelayIsOver) {
    struct Case {
        float delay;
        float scale;
        std::vector<int64_t> expect;
    };
    const Case cases[] = {
        {1.0f, 1.0f, {61}},  // made in frame 1's update, due 60 frames later
        {0.5f, 0.5f, {61}},  // half a second of game time is a second of frames
        {0.0f, 1.0f, {1}},   // due at once: runs after this frame's updates
        {1.0f, 0.0f, {}},    // paused time never comes due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " s at scale " << c.scale);
        Rig r;
        r.w.setTimeScale(c.scale);
        bool pendingBefore = false;
        r.script.at(1, [&] {
            r.caller.invoke(&Caller::Ping, c.delay);
            pendingBefore = r.caller.isInvoking(&Caller::Ping);
        });
        // 200 frames are over three seconds, well past the latest due frame, so a call that ran
        // twice or came due while paused would show.
        r.w.frames(200);
        EXPECT_TRUE(pendingBefore);
        EXPECT_EQ(r.pings, c.expect);
        // Still pending just in the paused case, the one with no expected run.
        EXPECT_EQ(r.caller.isInvoking(&Caller::Ping), c.expect.empty());
    }
}

struct Orderer : Component {
    void A() { note("A", world()); }
    void B() { note("B", world()); }
    void C() { note("C", world()); }
};

TEST_F(InvokeTest, CallsDueInTheSameFrameRunEarliestFirstThenInTheOrderMade) {
    // A is made first but due last, and B and C tie at 0.3 s, so neither pure order of making nor
    // pure due time with ties reversed gives B, C, A.
    Orderer& o = world.createObject("O").addComponent<Orderer>();
    o.invoke(&Orderer::A, 0.5f);
    o.invoke(&Orderer::B, 0.3f);
    o.invoke(&Orderer::C, 0.3f);
    world.frame(1.0f);  // one long frame: all three are due
    EXPECT_THAT(entries(), ElementsAre("B", "C", "A"));
}

TEST_F(InvokeTest, CancelInvokeFindsCallsByMember) {
    Rig r;
    Caller& c = r.caller;
    r.script.at(1, [&] {
        c.invoke(&Caller::Ping, 0.5f);
        c.invoke(&Caller::Ping, 0.6f);
        c.invoke(&Caller::Pong, 0.5f);
    });
    // Frame 10 is well before the first due frame, 31, so the three calls are still waiting when
    // Ping is cancelled.
    r.script.at(10, [&] {
        EXPECT_TRUE(c.isInvoking(&Caller::Ping));
        EXPECT_TRUE(c.isInvoking());
        c.cancelInvoke(&Caller::Ping);  // both Ping calls, not Pong
        EXPECT_FALSE(c.isInvoking(&Caller::Ping));
        EXPECT_TRUE(c.isInvoking(&Caller::Pong));
    });
    r.w.frames(100);
    EXPECT_THAT(r.pings, IsEmpty());
    EXPECT_THAT(c.pongs, ElementsAre(31));

    // The first batch used up frames 1 to 100, so this runs in the first frame of the second. The
    // calls are cancelled in the same update that made them, and pongs keeps just its old entry.
    r.script.at(101, [&] {
        c.invoke(&Caller::Ping, 0.5f);
        c.invokeRepeating(&Caller::Pong, 0.5f, 0.5f);
        c.cancelInvoke();  // every call of this component
    });
    r.w.frames(100);
    EXPECT_THAT(r.pings, IsEmpty());
    EXPECT_THAT(c.pongs, ElementsAre(31));
    EXPECT_FALSE(c.isInvoking());
}

TEST_F(InvokeTest, RepeatingCallRunsAtItsRateUntilCancelled) {
    Rig r;
    // Runs first in frame 1 + 30 = 31 and then each 15 frames: 46, 61. The next would be 76, but
    // frame 70 cancels it.
    r.script.at(1, [&] { r.caller.invokeRepeating(&Caller::Ping, 0.5f, 0.25f); });
    r.script.at(70, [&] {
        EXPECT_TRUE(r.caller.isInvoking(&Caller::Ping));
        r.caller.cancelInvoke(&Caller::Ping);
    });
    r.w.frames(200);
    EXPECT_THAT(r.pings, ElementsAre(31, 46, 61));
}

TEST_F(InvokeTest, DelayedCallsSurviveDeactivation) {
    for (bool ancestor : {false, true}) {
        SCOPED_TRACE(ancestor ? "ancestor deactivated" : "own object deactivated");
        Rig r;
        r.script.at(1, [&] {
            r.caller.invoke(&Caller::Ping, 0.5f);
            // A quarter of a second is 15 frames, so Pong is due in 16, 31, 46 and 61, the last
            // being the final frame of the run.
            r.caller.invokeRepeating(&Caller::Pong, 0.25f, 0.25f);
            (ancestor ? r.parent : r.self).setActive(false);
        });
        r.w.frames(61);
        EXPECT_THAT(r.pings, ElementsAre(31));
        EXPECT_THAT(r.caller.pongs, ElementsAre(16, 31, 46, 61));
    }
}

TEST_F(InvokeTest, DelayedCallsDieWithTheirComponent) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> act;
    };
    const Case cases[] = {
        {"component destroyed", [](Rig& r) { r.w.destroy(&r.caller); }},
        {"object destroyed", [](Rig& r) { r.w.destroy(&r.self); }},
        {"parent destroyed", [](Rig& r) { r.w.destroy(&r.parent); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.caller.invokeOnDisable = true;  // a call made while going must die too
        r.script.at(1, [&] {
            r.caller.invoke(&Caller::Ping, 0.5f);
            // First due in frame 7, so a surviving call would have many chances to be seen within
            // the 100 frames.
            r.caller.invokeRepeating(&Caller::Ping, 0.1f, 0.1f);
            c.act(r);
        });
        r.w.frames(100);
        EXPECT_THAT(r.pings, IsEmpty());
        // Shows that the calls were removed from the scheduler and not merely skipped when due.
        EXPECT_EQ(r.w.scheduler().pendingCallCount(), 0u);
    }
}

}  // namespace
}  // namespace rr::test
