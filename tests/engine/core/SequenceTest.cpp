// Timed sequences: waits in scaled and real time, nesting, and stopping with
// the owner's object.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

using testing::ElementsAre;

class SequenceTest : public CoreTest {};

// Marks `gone` when the coroutine frame holding it is destroyed.
struct FrameGuard {
    // The flag must outlive the coroutine frame, because the destructor writes through this
    // pointer.
    bool* gone;
    ~FrameGuard() { *gone = true; }
};

// Records the frames in which its wait began and ended, with -1 for not yet. Set realtime and
// seconds before the first frame, because start() launches the sequence that reads them.
struct Waiter : Component {
    bool realtime = false;
    float seconds = 1.0f;
    int64_t startedAt = -1;
    int64_t resumedAt = -1;
    void start() override {
        startedAt = time().frameCount;
        startSequence(Run());
    }
    Sequence Run() {
        if (realtime)
            co_await waitSecondsRealtime(seconds);
        else
            co_await waitSeconds(seconds);
        resumedAt = time().frameCount;
    }
};

TEST_F(SequenceTest, OneSecondWaitResumesAfterTheRightNumberOfFramesForEachTimeScale) {
    struct Case {
        bool realtime;
        float scale;
        int64_t framesAfterStart;  // -1: never
    };
    // A frame lasts 1/60 s. At scale 0.05 it adds 1/1200 s of scaled time, so one second takes
    // 1200 frames; at scale 0 it adds nothing and the wait never ends. Real time ignores the scale
    // and needs 60 frames in each case.
    const Case cases[] = {
        {false, 1.0f, 60}, {false, 0.05f, 1200}, {false, 0.0f, -1},
        {true, 1.0f, 60},  {true, 0.05f, 60},    {true, 0.0f, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.realtime ? "realtime" : "scaled") << " at scale " << c.scale);
        // Each case gets a fresh world, so frame numbers begin again and start() falls in frame 1.
        World w;
        w.setTimeScale(c.scale);
        Waiter& waiter = w.createObject("W").addComponent<Waiter>();
        waiter.realtime = c.realtime;
        // Long enough for the slowest case, which resumes in frame 1201, with room to show that
        // the scale 0 case stays asleep.
        w.frames(2500);
        ASSERT_EQ(waiter.startedAt, 1);
        EXPECT_EQ(waiter.resumedAt < 0 ? -1 : waiter.resumedAt - waiter.startedAt,
                  c.framesAfterStart);
    }
}

TEST_F(SequenceTest, PausedWaitResumesWithTheTimeItHadLeft) {
    Waiter& waiter = world.createObject("W").addComponent<Waiter>();
    world.frames(31);  // started at frame 1: half a second waited
    world.setTimeScale(0.0f);
    world.frames(500);
    EXPECT_EQ(waiter.resumedAt, -1);
    world.setTimeScale(1.0f);
    world.frames(100);
    // Thirty of the 60 frames passed before the pause, the 500 paused ones count for nothing, and
    // the last 30 follow: frame 561.
    EXPECT_EQ(waiter.resumedAt, 31 + 500 + 30);
}

struct Stepper : Component {
    std::vector<int64_t> frames;
    void start() override { startSequence(Run()); }
    // Three waits give four entries: one before each wait and one after the last.
    Sequence Run() {
        for (int i = 0; i < 3; ++i) {
            frames.push_back(time().frameCount);
            co_await nextFrame();
        }
        frames.push_back(time().frameCount);
    }
};

TEST_F(SequenceTest, NextFrameResumesInTheFollowingFrameEvenWhenTimeIsPaused) {
    world.setTimeScale(0.0f);
    Stepper& s = world.createObject("S").addComponent<Stepper>();
    world.frames(10);
    EXPECT_THAT(s.frames, ElementsAre(1, 2, 3, 4));
}

struct Nester : Component {
    SequenceId id = 0;
    void start() override { id = startSequence(Outer()); }
    // Writes to the shared journal, so the order of entries shows how the three sequences hand
    // control to each other.
    void mark(const char* what) { note(what, world()); }
    Sequence Outer() {
        mark("outer.begin");
        // Awaiting a sequence runs its body at once, in the same frame. That is why the begin
        // entries of all three levels appear in frame 1.
        co_await Middle();
        mark("outer.after middle");
        co_await Leaf(0.0f);  // ends without waiting: the parent goes on in the same frame
        mark("outer.end");
    }
    Sequence Middle() {
        mark("middle.begin");
        co_await Leaf(0.5f);
        co_await nextFrame();
        mark("middle.end");
    }
    Sequence Leaf(float seconds) {
        mark("leaf.begin");
        // With zero seconds no wait is reached, so the leaf finishes within the call that started
        // it.
        if (seconds > 0) co_await waitSeconds(seconds);
        mark("leaf.end");
    }
};

TEST_F(SequenceTest, AwaitedSequenceRunsToItsEndBeforeTheAwaiterGoesOn) {
    Nester& n = world.createObject("N").addComponent<Nester>();
    world.frame();
    EXPECT_THAT(entries(), ElementsAre("outer.begin", "middle.begin", "leaf.begin"));
    EXPECT_TRUE(n.isSequenceRunning(n.id));

    // Frames 2 to 30 add 29/60 s, one frame short of the leaf's half second, so nothing new may be
    // written.
    world.frames(29);
    EXPECT_THAT(entries(), ElementsAre("outer.begin", "middle.begin", "leaf.begin"));
    world.frame();  // frame 31: half a second after frame 1
    EXPECT_THAT(entries(0, 31), ElementsAre("leaf.end"));
    world.frame();
    // The leaf ended in frame 31, but Middle then waits one more frame. In frame 32 Middle ends,
    // and Outer runs through the second leaf to its own end without a further wait.
    EXPECT_THAT(entries(0, 32), ElementsAre("middle.end", "outer.after middle", "leaf.begin",
                                            "leaf.end", "outer.end"));
    EXPECT_FALSE(n.isSequenceRunning(n.id));
    EXPECT_EQ(world.scheduler().runningCount(), 0u);
}

struct Spawner : Component {
    int childTicks = 0;
    void start() override { startSequence(Parent()); }
    Sequence Parent() {
        // The child is started, not awaited, so it belongs to the component and does not end with
        // Parent.
        startSequence(Child());
        // Parent has no wait, so this co_return is what makes it a coroutine.
        co_return;
    }
    Sequence Child() {
        for (;;) {
            ++childTicks;
            co_await nextFrame();
        }
    }
};

TEST_F(SequenceTest, SequenceStartedByAnotherOutlivesIt) {
    Spawner& s = world.createObject("S").addComponent<Spawner>();
    world.frames(5);
    EXPECT_EQ(s.childTicks, 5);
    EXPECT_EQ(world.scheduler().runningCount(s.ownerId()), 1u);
}

struct Gate : Component {
    bool open = false;
    int64_t passedAt = -1;
    void start() override { startSequence(Run()); }
    Sequence Run() {
        auto isOpen = [this] { return open; };
        co_await waitUntil(isOpen);
        passedAt = time().frameCount;
    }
};

TEST_F(SequenceTest, WaitUntilResumesInTheFrameTheConditionTurnsTrue) {
    SceneObject& o = world.createObject("O");
    Script& script = o.addComponent<Script>();
    Gate& gate = o.addComponent<Gate>();
    // Gate must pass in frame 10 itself, so its condition has to be checked after this step has
    // run in that frame.
    script.at(10, [&] { gate.open = true; });
    world.frames(20);
    EXPECT_EQ(gate.passedAt, 10);
}

// ---- stopping ----

struct LoopState {
    int ticks = 0;
    bool frameGone = false;
};

struct Looper : Component {
    LoopState* state = nullptr;
    SequenceId id = 0;
    void start() override { id = startSequence(Run(state)); }
    // Static and given only the state pointer, so neither the loop nor the guard touches the
    // component. The guard reports when the coroutine frame is freed, even though the loop never
    // ends.
    static Sequence Run(LoopState* st) {
        FrameGuard guard{&st->frameGone};
        for (;;) {
            ++st->ticks;
            co_await nextFrame();
        }
    }
};

TEST_F(SequenceTest, SequenceStopsForGoodWhenItsObjectIsDeactivatedOrDestroyed) {
    struct Case {
        const char* what;
        bool reactivate;
        int ticks;  // frames 1..4 tick; a destroyed object still runs out frame 5
        std::function<void(World&, SceneObject& parent, SceneObject& self)> act;
    };
    const Case cases[] = {
        {"own object deactivated", true, 4,
         [](World&, SceneObject&, SceneObject& s) { s.setActive(false); }},
        {"ancestor deactivated", true, 4,
         [](World&, SceneObject& p, SceneObject&) { p.setActive(false); }},
        {"own object destroyed", false, 5,
         [](World& w, SceneObject&, SceneObject& s) { w.destroy(&s); }},
        {"ancestor destroyed", false, 5,
         [](World& w, SceneObject& p, SceneObject&) { w.destroy(&p); }},
        {"component destroyed", false, 5,
         [](World& w, SceneObject&, SceneObject& s) { w.destroy(s.getComponent<Looper>()); }},
        {"stopped by its component", true, 4,
         [](World&, SceneObject&, SceneObject& s) {
             s.getComponent<Looper>()->stopAllSequences();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        LoopState state;
        SceneObject& director = w.createObject("Director");
        Script& script = director.addComponent<Script>();
        SceneObject& parent = w.createObject("Parent");
        SceneObject& self = w.createObject("Self", &parent);
        Looper& looper = self.addComponent<Looper>();
        looper.state = &state;
        // The script acts in frame 5 before the loop would resume. Switching off or stopping takes
        // effect at once and leaves 4 ticks; destruction waits for the end of the frame and leaves
        // 5.
        script.at(5, [&] { c.act(w, parent, self); });
        // Switching both objects on again covers the own and the ancestor case. Frames 8 to 12
        // would then add ticks if the old sequence came back.
        script.at(8, [&] {
            if (c.reactivate) {
                parent.setActive(true);
                self.setActive(true);
            }
        });
        w.frames(12);
        EXPECT_EQ(state.ticks, c.ticks);
        EXPECT_TRUE(state.frameGone) << "the coroutine frame was not freed";
        EXPECT_EQ(w.scheduler().runningCount(), 0u);
        // The cases with reactivate false destroy the component, so looper may be used only in the
        // others.
        if (c.reactivate) {
            EXPECT_FALSE(looper.isSequenceRunning(looper.id));
        }
    }
}

struct SelfSwitcher : Component {
    enum Where { InFirstRun, AfterAWait, InAwaitedChild, Ancestor, InWaitCondition };
    Where where = InFirstRun;
    // Shows how far the body got: 1 before switching off, 2 after it, 3 past the next wait, 10 if
    // the awaiting parent went on. Each case must stop at 2.
    int reached = 0;
    bool frameGone = false;
    void start() override { startSequence(Run()); }
    void onDisable() override { note("onDisable", world()); }
    Sequence Run() {
        FrameGuard guard{&frameGone};
        // Moves the switch-off out of start() and into a run resumed by the scheduler in frame 2.
        if (where == AfterAWait) co_await nextFrame();
        if (where == InWaitCondition) {
            // The condition returns true in the same check that stops the sequence. The stop has
            // to win, or reached would become 3.
            auto stopMyself = [this] {
                reached = 2;
                object().setActive(false);
                return reached == 2;  // still reads its capture after stopping itself
            };
            co_await waitUntil(stopMyself);
            reached = 3;
            co_return;
        }
        if (where == InAwaitedChild) {
            co_await Child();
            reached = 10;  // the awaiting parent must not go on either
            co_return;
        }
        // In the Ancestor case the parent is switched off instead, which makes this object
        // inactive too.
        reached = 1;
        (where == Ancestor ? *object().parent() : object()).setActive(false);
        reached = 2;  // the body runs on to its next wait, as any C++ would
        co_await nextFrame();
        reached = 3;
    }
    Sequence Child() {
        reached = 1;
        object().setActive(false);
        reached = 2;
        co_await waitSeconds(0.1f);
        reached = 3;
    }
};

TEST_F(SequenceTest, SequenceThatSwitchesOffItsOwnObjectEndsAtItsNextWait) {
    for (auto where :
         {SelfSwitcher::InFirstRun, SelfSwitcher::AfterAWait, SelfSwitcher::InAwaitedChild,
          SelfSwitcher::Ancestor, SelfSwitcher::InWaitCondition}) {
        SCOPED_TRACE(int(where));
        World w;
        // The journal is shared by all worlds, so it is cleared to keep one case's onDisable out
        // of the next.
        Journal::get().clear();
        SceneObject& parent = w.createObject("Parent");
        SceneObject& self = w.createObject("Self", &parent);
        SelfSwitcher& s = self.addComponent<SelfSwitcher>();
        s.where = where;
        w.frames(3);
        EXPECT_EQ(s.reached, 2);
        EXPECT_TRUE(s.frameGone);
        EXPECT_THAT(Journal::get().entries(), ElementsAre("onDisable"));

        parent.setActive(true);
        self.setActive(true);
        // Half a second, well beyond the child's 0.1 s wait, so a wait that had survived would
        // show up in reached.
        w.frames(30);
        EXPECT_EQ(s.reached, 2) << "resumed after reactivation";
        EXPECT_EQ(w.scheduler().runningCount(), 0u);
    }
}

// Starts its sequence in onEnable(), so each time it is enabled one more begins, whether or not an
// older one is still running.
struct Blinker : Component {
    int ticks = 0;
    void onEnable() override { startSequence(Blink()); }
    Sequence Blink() {
        for (;;) {
            ++ticks;
            co_await waitSeconds(0.1f);
        }
    }
};

TEST_F(SequenceTest, SwitchingTheObjectOffAndOnLeavesOneSequenceBegunInOnEnable) {
    SceneObject& o = world.createObject("O");
    Blinker& b = o.addComponent<Blinker>();
    world.frames(3);
    // Each switch-off stops the running sequence and each switch-on begins a new one, so after
    // three rounds there is one, not four.
    for (int i = 0; i < 3; ++i) {
        o.setActive(false);
        o.setActive(true);
    }
    EXPECT_EQ(world.scheduler().runningCount(b.ownerId()), 1u);
    // Only the object's activity stops sequences; the component's own flag does not.
    b.setEnabled(false);
    b.setEnabled(true);
    // Disabling the component left the first sequence running, and enabling it called onEnable()
    // again, which added the second.
    EXPECT_EQ(world.scheduler().runningCount(b.ownerId()), 2u);
    const int before = b.ticks;
    world.frames(6);  // 0.1 s: both blink once more
    EXPECT_EQ(b.ticks, before + 2);
}

TEST_F(SequenceTest, SequenceOnAnInactiveObjectDoesNotStart) {
    SceneObject& o = world.createObject("O");
    Looper& looper = o.addComponent<Looper>();
    LoopState state;
    looper.state = &state;
    o.setActive(false);
    // Calling Run() only creates the sequence, and its body has not begun. An inactive object
    // refuses it, and id 0 means that nothing was started.
    EXPECT_EQ(looper.startSequence(Looper::Run(&state)), 0u);
    world.frames(3);
    EXPECT_EQ(state.ticks, 0);
    EXPECT_EQ(world.scheduler().runningCount(), 0u);
}

// What a stopped sequence held by value (captures, locals, a child's
// arguments) is released exactly once, and a stop swallowed by catch (...)
// ends the sequence at its next wait all the same.
struct Holder : Component {
    // The use count of this pointer shows how many copies the sequence still holds.
    std::shared_ptr<int> shared = std::make_shared<int>(0);
    int mode = 0;  // 0 waitUntil, 1 inside an awaited child, 2 swallows the stop
    bool ranOn = false;
    void start() override {
        if (mode == 0) startSequence(ByCondition(shared));
        if (mode == 1) startSequence(ByChild(shared));
        if (mode == 2) startSequence(Swallowing(shared));
    }
    static Sequence ByCondition(std::shared_ptr<int> held) {
        auto never = [held] { return *held > 0; };
        co_await waitUntil(never);
    }
    static Sequence Child(std::shared_ptr<int> held) {
        auto copy = held;
        co_await waitSeconds(100.0f);
    }
    // Three copies live during the wait: this argument, the child's argument and the child's
    // local.
    static Sequence ByChild(std::shared_ptr<int> held) { co_await Child(held); }
    Sequence Swallowing(std::shared_ptr<int> held) {
        // A stop reaches the waiting body as an exception, which this catch swallows. The body
        // then runs on to nextFrame(), where the stop is thrown again outside the try and ends it.
        try {
            co_await waitSeconds(100.0f);
        } catch (...) {
        }
        ranOn = true;
        co_await nextFrame();
        ranOn = false;  // never reached: the stop comes back at this wait
        (void)held;
    }
};

TEST_F(SequenceTest, StoppedSequenceReleasesWhatItHeldExactlyOnce) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        SceneObject& o = world.createObject("Holder");
        auto& h = o.addComponent<Holder>();
        h.mode = mode;
        std::shared_ptr<int> watch = h.shared;
        world.frames(3);
        // The component and watch account for two owners, so a count above two proves that the
        // sequence holds at least one more.
        EXPECT_GT(watch.use_count(), 2);
        o.setActive(false);
        h.shared.reset();
        // With the component's own pointer reset, watch must be the last owner. A higher count
        // would mean a copy was leaked, a lower one that a copy was released twice.
        EXPECT_EQ(watch.use_count(), 1);
        EXPECT_EQ(h.ranOn, mode == 2);
        world.destroy(&o);
        world.frame();
    }
}

}  // namespace
}  // namespace rr::test
