// The lifecycle promises game code relies on (awake, onEnable, start, onDisable)
// and the order of the phases of one frame.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Steps a world frame by frame and reads back the journal its components write, so both the order
// and the frame of a callback can be checked. Changes come from scripts, which act in the update
// of a chosen frame, or from the test itself between frames. Marks in the journal cut out the
// entries of a single step. Orderly and Thrower take the place of the probes where a component has
// to queue work, destroy itself or throw, and the last test repeats its run for each callback that
// can fail.
class LifecycleTest : public CoreTest {};

TEST_F(LifecycleTest, SceneLoadWakesEveryObjectBeforeAnyStartInAuthoredOrder) {
    FakeScenes scenes;
    Probe* a2 = nullptr;
    // C is created before B but as a child of A, and a2 is disabled, so the expected list shows
    // both the walk through the tree and the treatment of disabled components.
    scenes.add("Level", [&](World& w, Scene&) {
        SceneObject& a = w.createObject("A");
        addProbe(a, "a1");
        a2 = &addProbe(a, "a2", false);
        SceneObject& c = w.createObject("C", &a);
        addProbe(c, "c");
        SceneObject& b = w.createObject("B");
        addProbe(b, "b");
    });
    world.setSceneSource(&scenes);
    world.loadScene("Level");
    EXPECT_THAT(entries(), IsEmpty()) << "a load waits for the next frame";

    world.frame();
    // Depth first, root by root; the disabled component wakes but does not enable.
    EXPECT_THAT(entries(),
                ElementsAre("a1.awake", "a1.onEnable", "a2.awake", "c.awake", "c.onEnable",
                            "b.awake", "b.onEnable", "a1.start", "c.start", "b.start"));

    world.frames(3);
    EXPECT_EQ(journal().count("a1.start"), 1u);
    EXPECT_EQ(journal().count("a2.start"), 0u);

    const size_t mark = journal().mark();
    // a2 woke with the scene but has not started. Enabling it gives onEnable inside this call,
    // while start waits for the next frame.
    a2->setEnabled(true);
    EXPECT_THAT(entries(mark), ElementsAre("a2.onEnable")) << "no second awake";
    world.frame();
    EXPECT_THAT(entries(mark), ElementsAre("a2.onEnable", "a2.start"));
}

TEST_F(LifecycleTest, StartRunsOnceAtTheFirstFrameAfterBeingEnabledAndActive) {
    SceneObject& o = world.createObject("O");
    Script& script = o.addComponent<Script>();
    Ticker& early = addProbe<Ticker>(o, "early");
    // Added to a world that is already live, so the probe is enabled first and then switched off,
    // which explains the onEnable and onDisable in the list below. In a scene load, as in the test
    // above, a disabled component gets awake alone.
    Ticker& late = addProbe<Ticker>(o, "late", false);
    EXPECT_THAT(entries(), ElementsAre("early.awake", "early.onEnable", "late.awake",
                                       "late.onEnable", "late.onDisable"));
    EXPECT_THAT(journal().framesOf("early.start"), IsEmpty()) << "not before the first frame";

    script.at(3, [&] { late.setEnabled(true); });
    // By frame 5 early has started. Toggling first its own flag and then its object's must not
    // start or wake it again.
    script.at(5, [&] {
        early.setEnabled(false);
        early.setEnabled(true);
        o.setActive(false);
        o.setActive(true);
    });
    world.frames(8);

    EXPECT_THAT(journal().framesOf("early.start"), ElementsAre(1));
    // Enabled in frame 3's update, after that frame's starts were done, so start comes in frame 4.
    EXPECT_THAT(journal().framesOf("late.start"), ElementsAre(4));
    // Enabled during frame 3's update: it neither updated in frame 3 nor before its start.
    EXPECT_EQ(journal().framesOf("late.update").front(), 4);
    // Both callbacks fall in frame 4, so the frame numbers cannot tell them apart and their places
    // in the list are compared.
    const auto f4 = entries(0, 4);
    EXPECT_LT(std::find(f4.begin(), f4.end(), "late.start"),
              std::find(f4.begin(), f4.end(), "late.update"));
    EXPECT_EQ(journal().count("early.awake"), 1u);
    EXPECT_EQ(journal().count("early.start"), 1u);
}

TEST_F(LifecycleTest, StartWaitsForTheFirstFrameAfterAnEarlySwitchOff) {
    SceneObject& o = world.createObject("O");
    Script& script = world.createObject("Director").addComponent<Script>();
    addProbe(o, "p");
    o.setActive(false);  // awake and onEnable ran, start had not yet
    // The start left over from before the switch-off is not lost. The object comes back in frame
    // 3's update and starts in frame 4, without a second awake.
    script.at(3, [&] { o.setActive(true); });
    world.frames(6);
    EXPECT_THAT(journal().framesOf("p.start"), ElementsAre(4));
    EXPECT_EQ(journal().count("p.awake"), 1u);
}

// Switched off and on again by another component in the same frame, a
// component keeps its place: updated once if its turn is still to come, not
// a second time if it already had it.
TEST_F(LifecycleTest, ComponentSwitchedOffAndOnMidFrameUpdatesExactlyOnce) {
    // Objects update in the order they are created here: First, O, Last. That puts one script
    // before t's turn and one after it.
    SceneObject& first = world.createObject("First");
    Script& before = first.addComponent<Script>();
    SceneObject& o = world.createObject("O");
    Ticker& t = addProbe<Ticker>(o, "t");
    Script& after = world.createObject("Last").addComponent<Script>();
    // In frames 3 and 4 t's turn is still to come, so dropping it from the running pass would lose
    // an update. Frame 3 toggles the component, frame 4 its object.
    before.at(3, [&] {
        t.setEnabled(false);
        t.setEnabled(true);
    });
    before.at(4, [&] {
        o.setActive(false);
        o.setActive(true);
    });
    // In frame 5 t has already updated, so adding it back at the end of the running pass would
    // update it twice.
    after.at(5, [&] {
        t.setEnabled(false);
        t.setEnabled(true);
    });
    world.frames(6);
    EXPECT_THAT(journal().framesOf("t.update"), ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_THAT(journal().framesOf("t.lateUpdate"), ElementsAre(1, 2, 3, 4, 5, 6));
}

// Every change of the component's own flag, its object's flag or an
// ancestor's flag that flips "enabled and active" gives exactly one callback.
TEST_F(LifecycleTest, OnEnableAndOnDisableFollowEveryFlagThatMatters) {
    SceneObject& parent = world.createObject("Parent");
    SceneObject& elsewhere = world.createObject("Elsewhere");
    // Switched off in advance, so moving Self under it changes the effective state through the
    // parent alone.
    elsewhere.setActive(false);
    SceneObject& self = world.createObject("Self", &parent);
    Probe& p = addProbe(self, "c");
    world.frame();

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expect;
        bool activeAndEnabled;
    };
    // Each step starts from the state the one before it left, so the order matters. Steps with an
    // empty list change a flag while another one still keeps the component off, or move it between
    // two active parents.
    const std::vector<Step> steps = {
        {"disable the component", [&] { p.setEnabled(false); }, {"c.onDisable"}, false},
        {"disable it again", [&] { p.setEnabled(false); }, {}, false},
        {"deactivate the object while disabled", [&] { self.setActive(false); }, {}, false},
        {"enable on an inactive object", [&] { p.setEnabled(true); }, {}, false},
        {"activate the object", [&] { self.setActive(true); }, {"c.onEnable"}, true},
        {"deactivate the parent", [&] { parent.setActive(false); }, {"c.onDisable"}, false},
        {"deactivate self under an inactive parent", [&] { self.setActive(false); }, {}, false},
        {"activate the parent, self still off", [&] { parent.setActive(true); }, {}, false},
        {"activate self", [&] { self.setActive(true); }, {"c.onEnable"}, true},
        {"move under an inactive object",
         [&] { self.setParent(&elsewhere); },
         {"c.onDisable"},
         false},
        {"activate the new parent", [&] { elsewhere.setActive(true); }, {"c.onEnable"}, true},
        {"move back", [&] { self.setParent(&parent); }, {}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Taken before each step, so just the callbacks made inside act() are compared; they have
        // to come at once and not in the next frame.
        const size_t mark = journal().mark();
        s.act();
        EXPECT_EQ(entries(mark), s.expect);
        EXPECT_EQ(p.isActiveAndEnabled(), s.activeAndEnabled);
        world.frame();
    }
    // A frame follows each step, so a wrong second awake or start would have had its chance to
    // show up in these counts.
    EXPECT_EQ(journal().count("c.awake"), 1u);
    EXPECT_EQ(journal().count("c.start"), 1u);
}

TEST_F(LifecycleTest, ObjectInactiveAtLoadWakesAndStartsOnlyWhenFirstActivated) {
    FakeScenes scenes;
    SceneObject* panel = nullptr;
    scenes.add("Menu", [&](World& w, Scene&) {
        addProbe(w.createObject("Menu"), "menu");
        panel = &w.createObject("Panel");
        // Switched off before its probe is added, and Button is created below it, so neither can
        // wake during the load.
        panel->setActive(false);
        addProbe(*panel, "panel");
        addProbe(w.createObject("Button", panel), "button");
    });
    world.setSceneSource(&scenes);
    world.loadScene("Menu");
    world.frames(4);
    EXPECT_THAT(entries(), ElementsAre("menu.awake", "menu.onEnable", "menu.start"));

    size_t mark = journal().mark();
    // Activation wakes the whole subtree inside this call: Panel with awake and onEnable, then
    // Button with both.
    panel->setActive(true);
    EXPECT_THAT(entries(mark),
                ElementsAre("panel.awake", "panel.onEnable", "button.awake", "button.onEnable"));
    world.frame();
    // Four frames have run, so the next one is frame 5, and both starts belong to it.
    EXPECT_THAT(entries(mark, 5), ElementsAre("panel.start", "button.start"));

    mark = journal().mark();
    // The second activation brings back onEnable but neither awake nor start. The whole subtree is
    // switched off before any of it comes on again.
    panel->setActive(false);
    panel->setActive(true);
    world.frames(2);
    EXPECT_THAT(entries(mark), ElementsAre("panel.onDisable", "button.onDisable", "panel.onEnable",
                                           "button.onEnable"));
}

// ---- one frame ----

struct Orderly : Component {
    // Queues a call with no delay and a sequence, which run later in the same frame, after update,
    // and so show where those two phases lie.
    void start() override {
        note("start", world());
        invoke(&Orderly::Ping, 0.0f);
        startSequence(Wait());
    }
    void fixedUpdate() override { note("fixedUpdate", world()); }
    void update() override { note("update", world()); }
    void lateUpdate() override {
        note("lateUpdate", world());
        // Asked for in lateUpdate but carried out at the end of the frame, so onDisable and
        // onDestroy appear after the system's frameEnd.
        world().destroy(&object());
    }
    void onDisable() override { note("onDisable", world()); }
    void onDestroy() override { note("onDestroy", world()); }
    void awake() override { note("awake", world()); }
    void onEnable() override { note("onEnable", world()); }
    void Ping() { note("delayed call", world()); }
    // The condition is true at once, yet the note appears only in the sequence phase after the
    // delayed calls, not inside start. The condition is a named local, so it lives in the
    // coroutine frame for as long as the wait does.
    Sequence Wait() {
        auto always = [] { return true; };
        co_await waitUntil(always);
        note("sequence", world());
    }
};

// Notes each system hook, so that the engine's own phases can be placed among the component
// callbacks.
struct RecordingSystem : System {
    void frameBegin(World& w) override { note("system.frameBegin", w); }
    void physicsStep(World& w, float) override { note("system.physicsStep", w); }
    void render(World& w) override { note("system.render", w); }
    void frameEnd(World& w) override { note("system.frameEnd", w); }
};

TEST_F(LifecycleTest, OneFrameRunsItsPhasesInTheWrittenOrder) {
    FakeScenes scenes;
    scenes.add("Level", [](World& w, Scene&) { w.createObject("O").addComponent<Orderly>(); });
    RecordingSystem system;
    world.addSystem(&system);
    world.setSceneSource(&scenes);
    world.loadScene("Level");
    // Posted after the load was asked for but noted before awake, since posted work comes first in
    // a frame.
    world.executor().post([&] { note("main-thread work", world); });

    world.frame(Time::kFixedDeltaTime);  // exactly one physics step
    EXPECT_THAT(entries(), ElementsAre("main-thread work", "system.frameBegin", "awake", "onEnable",
                                       "start", "fixedUpdate", "system.physicsStep", "update",
                                       "delayed call", "sequence", "lateUpdate", "system.render",
                                       "system.frameEnd", "onDisable", "onDestroy"));
    // The system is a local while the world belongs to the fixture and outlives it, so it must be
    // taken out before this function returns.
    world.removeSystem(&system);
}

TEST_F(LifecycleTest, PhysicsStepsFollowScaledTime) {
    SceneObject& o = world.createObject("O");
    addProbe<FixedTicker>(o, "t");
    struct Case {
        float scale;
        int frames;
        // At scale 1, 60 frames are 1 s and 1 / 0.02 = 50 steps. At 0.5, 120 frames are 2 s of
        // real time and again 1 s of game time. At 0 no game time passes.
        size_t steps;
    };
    // 0.02 s steps from 1/60 s frames: 50 per second, none when paused.
    for (Case c : {Case{1.0f, 60, 50}, Case{0.5f, 120, 50}, Case{0.0f, 120, 0}}) {
        SCOPED_TRACE(c.scale);
        // The journal keeps counting across the cases, so each one is measured from where it
        // began.
        const size_t before = journal().count("t.fixedUpdate");
        world.setTimeScale(c.scale);
        world.frames(c.frames);
        // A step of leeway either way, since frames and steps do not line up and time left over
        // can fall to the next frame.
        EXPECT_NEAR(double(journal().count("t.fixedUpdate") - before), double(c.steps), 1.0);
    }
}

// ---- errors in callbacks ----

struct Thrower : Component {
    std::string throwIn;
    explicit Thrower(std::string where = {}) : throwIn(std::move(where)) {}
    // Throws when the name matches throwIn, so one component type can fail in whichever callback a
    // case picks; the name ends up in the message the test looks for.
    void boomIf(const char* where) {
        if (throwIn == where) throw std::runtime_error(std::string("boom in ") + where);
    }
    void awake() override { boomIf("awake"); }
    void onEnable() override { boomIf("onEnable"); }
    // The throw comes last, so the delayed call and the sequence are queued even when start is the
    // callback that fails.
    void start() override {
        invoke(&Thrower::Later, 0.0f);
        startSequence(Seq());
        boomIf("start");
    }
    void fixedUpdate() override { boomIf("fixedUpdate"); }
    void update() override { boomIf("update"); }
    void lateUpdate() override { boomIf("lateUpdate"); }
    void Later() { boomIf("delayed call"); }
    // The first wait takes the body out of start, so a failure here reaches whatever resumes
    // sequences and not the caller of start. The condition returns false, so if it does not throw
    // the wait goes on and it can be asked again.
    Sequence Seq() {
        co_await nextFrame();
        boomIf("sequence");
        auto boom = [this] {
            boomIf("waitUntil condition");
            return false;
        };
        co_await waitUntil(boom);
    }
};

TEST_F(LifecycleTest, CallbackThatThrowsIsLoggedWithTypeAndPathAndTheFrameGoesOn) {
    TypeRegistry::global().add<Thrower>("Thrower");
    for (const char* where : {"awake", "onEnable", "start", "fixedUpdate", "update", "lateUpdate",
                              "delayed call", "sequence", "waitUntil condition"}) {
        SCOPED_TRACE(where);
        // A new world and an empty journal for each case, so the counts below start from zero.
        World w;
        Journal::get().clear();
        // The log is shared by the whole process; with the mark, lines from earlier cases cannot
        // satisfy this one.
        const uint64_t mark = Log::get().sequence();
        SceneObject& parent = w.createObject("Root");
        w.createObject("Bad", &parent).addComponent<Thrower>(where);
        // Created after Bad, so it comes later in the order and would miss its turn if a throw
        // ended the phase.
        addProbe<FixedTicker>(w.createObject("Good"), "good");
        // Frames of exactly one physics step, so three frames give three fixedUpdate calls as well
        // as three of the others.
        for (int i = 0; i < 3; ++i) w.frame(Time::kFixedDeltaTime);

        bool found = false;
        // One single line has to hold the level, the type, the path and the message; the pieces
        // spread over several lines do not count.
        for (const LogLine& l : Log::get().linesSince(mark))
            if (l.level == LogLevel::Error && l.text.find("Thrower") != std::string::npos &&
                l.text.find("Root/Bad") != std::string::npos &&
                l.text.find(std::string("boom in ") + where) != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << "no error line naming the type, the path and the message";
        EXPECT_EQ(Journal::get().count("good.update"), 3u);
        EXPECT_EQ(Journal::get().count("good.lateUpdate"), 3u);
        EXPECT_EQ(Journal::get().count("good.fixedUpdate"), 3u);
    }
}

}  // namespace
}  // namespace rr::test
