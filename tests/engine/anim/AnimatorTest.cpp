// Animator: parameters choosing states, clips moving transforms and fields,
// events firing once per crossing, freezing, and content problems reported
// with the file and the track.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AnimTestSupport.h"
#include "engine/scene/ContentLibrary.h"

namespace rr::test {
namespace {

using nlohmann::json;
using testing::_;
using testing::AnyOf;
using testing::ElementsAre;
using testing::Pair;

// A panel that slides up over a second once "start" is set, calling
// Panel#Fader.Mark(7) at 0.54 s (32.4 frames, so in the clip's 33rd frame)
// and Mark(8) at its end.
json slideUp() {
    // A target with nothing before "#" means the animator's own object, so the track lifts the rig
    // itself while the events call the child "Panel". Idle has no clip and therefore writes
    // nothing. In Show, y is twice the clip time: 0.5 s in, it stands at 1.
    return json::parse(R"({
      "parameters": {"start": false},
      "default": "Idle",
      "states": [{"name": "Idle"},
                 {"name": "Show", "clip": "show", "when": {"start": true}}],
      "clips": {"show": {
        "tracks": [{"target": "#Transform.localPosition", "keys": [[0, [0, 0, 0]], [1, [0, 2, 0]]]}],
        "events": [{"time": 0.54, "call": "Panel#Fader.Mark", "arg": 7},
                   {"time": 1, "call": "Panel#Fader.Mark", "arg": 8}]}}
    })");
}

TEST_F(AnimTest, BoolParameterPlaysItsClipAndFiresTheEventOnceAtItsTime) {
    Animator& a = rig(slideUp());
    world.frames(30);
    EXPECT_EQ(a.stateName(), "Idle");
    EXPECT_EQ(root.localPosition(), glm::vec3(0.0f));

    // Setting the parameter comes after 30 idle frames, so the clip time has to count from
    // entering Show and not from the start of the world.
    a.setBool("start", true);
    EXPECT_TRUE(a.getBool("start"));
    // Read before the run, because the expected frames below count from here. After 32 frames the
    // clip stands at 0.533 s, short of 0.54; after 33 it stands at 0.55 s, so the first event
    // belongs to frame before + 33. The end event may land on 60 or 61, since sixty added steps of
    // 1/60 can fall a hair short of 1.
    const int64_t before = world.time().frameCount;
    // Twice the clip's length: an event that fired again while the clip rests at its end would
    // show up as a third call.
    world.frames(120);

    EXPECT_EQ(a.stateName(), "Show");
    // The end event fires once, though the clip then sits at its end.
    EXPECT_THAT(panelFader.calls,
                ElementsAre(Pair(before + 33, 7), Pair(AnyOf(before + 60, before + 61), 8)));
    EXPECT_EQ(root.localPosition(), glm::vec3(0.0f, 2.0f, 0.0f));  // clamped at the last key
}

// Paused time, a disabled animator and an inactive object all hold the clip
// where it is; the event then comes as many running frames after the start as
// it would have without the pause.
TEST_F(AnimTest, FrozenAnimatorHoldsPoseTimeAndEventsUntilReleased) {
    struct Case {
        const char* name;
        // Called twice in each case, with true to freeze and with false to undo the same freeze.
        std::function<void(World&, SceneObject&, Animator&, bool)> freeze;  // on, or released
    };
    const Case cases[] = {
        {"time scale 0",
         [](World& w, SceneObject&, Animator&, bool on) { w.setTimeScale(on ? 0.0f : 1.0f); }},
        {"disabled", [](World&, SceneObject&, Animator& a, bool on) { a.setEnabled(!on); }},
        {"object inactive", [](World&, SceneObject& r, Animator&, bool on) { r.setActive(!on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A world of its own for each case, not the fixture's, so the frame count starts from 0
        // again and the event frames below can be written as absolute numbers.
        World w;
        SceneObject& r = w.createObject("Rig");
        Fader& f = w.createObject("Panel", &r).addComponent<Fader>();
        Animator& a = r.addComponent<Animator>();
        a.setController(controller(slideUp()));
        a.setBool("start", true);
        // Twenty frames put the clip at 0.33 s, on the way up and before the event at 0.54 s, so
        // both the pose and the pending event have something to lose.
        w.frames(20);
        const glm::vec3 pose = r.localPosition();
        const float at = a.stateTime();
        // Without this a clip that never started would pass the checks for standing still.
        EXPECT_GT(pose.y, 0.0f);

        c.freeze(w, r, a, true);
        // Ninety frames would carry a running clip past its end, so any leak of time shows in the
        // pose, the state time or the calls.
        w.frames(90);
        EXPECT_EQ(r.localPosition(), pose);
        EXPECT_EQ(a.stateTime(), at);
        EXPECT_TRUE(f.calls.empty());

        c.freeze(w, r, a, false);
        // Together with the first 20 frames this makes 80 running frames, enough to reach the end
        // of the one-second clip.
        w.frames(60);
        // The world goes on counting frames during the freeze, while the clip needs 33 running
        // ones. It had 20 before, so the event comes 13 frames after the release: 20 + 90 + 13 =
        // 123.
        EXPECT_THAT(f.calls,
                    ElementsAre(Pair(20 + 90 + 13, 7), Pair(_, 8)));  // 33 running frames in
        EXPECT_EQ(r.localPosition(), glm::vec3(0.0f, 2.0f, 0.0f));
    }
}

// A disabled animator must neither write its first key nor let clip time pass. If the 60 waiting
// frames counted, the half-second move would already be over when the animator is enabled.
TEST_F(AnimTest, AnimatorOffFromTheStartLeavesTheObjectUntilEnabledThenPlaysFromTheBeginning) {
    // The finishing camera move: authored disabled, switched on at the end.
    Animator& a = rig(json::parse(R"({
      "states": [{"name": "Move", "clip": "move"}],
      "clips": {"move": {"tracks": [{"target": "#Transform.localPosition",
                                     "keys": [[0, [0, 5, 0]], [0.5, [0, 5, 10]]]}],
                         "events": [{"time": 0, "call": "#Fader.Ping"}]}}
    })"),
                      false);
    // Differs from the first key (0, 5, 0) in all three axes, so a single write by the disabled
    // animator would be seen.
    root.setLocalPosition({1, 1, 1});
    world.frames(60);
    EXPECT_EQ(root.localPosition(), glm::vec3(1, 1, 1));
    EXPECT_TRUE(rootFader.calls.empty());

    a.setEnabled(true);
    world.frame();
    EXPECT_THAT(rootFader.calls, ElementsAre(Pair(61, -1)));  // the event at time 0 fires on entry
    // One frame into a track that covers 10 units in 0.5 s: 10 * (1/60) / 0.5 = 10/30. The frame
    // that enters the state already advances the clip.
    EXPECT_NEAR(root.localPosition().z, 10.0f / 30.0f, 1e-4f);
    // Well past the last key. The clip doesn't loop, so its event at time 0 must not come a second
    // time.
    world.frames(60);
    EXPECT_EQ(root.localPosition(), glm::vec3(0, 5, 10));
    EXPECT_EQ(rootFader.calls.size(), 1u);
}

TEST_F(AnimTest, FieldTracksFadeColourAndAlphaToTheirEndValuesAndStepWholeValues) {
    // Tracks of every kind run side by side on two Faders, the panel's and the rig's own, so the
    // same field name must reach the right component. Colour keys may be a hex string or an array
    // of numbers, even within one track.
    rig(json::parse(R"({
      "states": [{"name": "Fade", "clip": "fade"}],
      "clips": {"fade": {"tracks": [
        {"target": "Panel#Fader.color", "keys": [[0, "#FFFFFFFF"], [0.5, [1, 1, 1, 0]]]},
        {"target": "#Fader.alpha", "keys": [[0, 1], [0.5, 0]]},
        {"target": "Panel#Fader.size", "keys": [[0, [0, 0]], [0.5, [100, 50]]]},
        {"target": "Panel#Fader.frameIndex", "keys": [[0, 0], [0.25, 3]]},
        {"target": "Panel#Fader.lit", "keys": [[0, false], [0.25, true]]},
        {"target": "#Fader.color", "interpolation": "step", "keys": [[0, [1, 0, 0]], [0.25, [0, 1, 0]]]}
      ]}}
    })"));
    // 0.2 s is 40% of the way to the keys at 0.5 s, so alpha goes from 1 to 0.6 and the width from
    // 0 to 40. The stepping tracks are at 80% of their 0.25 s, where a blend would give a
    // frameIndex of 2.4 instead of 0.
    world.frames(12);  // 0.2 s
    EXPECT_NEAR(panelFader.color.a, 0.6f, 1e-4f);
    EXPECT_NEAR(rootFader.alpha, 0.6f, 1e-4f);
    EXPECT_NEAR(panelFader.size.x, 40.0f, 1e-3f);
    EXPECT_EQ(panelFader.frameIndex, 0);  // whole numbers and flags step, never blend
    EXPECT_FALSE(panelFader.lit);
    EXPECT_EQ(rootFader.color, (Color{1, 0, 0, 1}));  // three numbers: opaque

    // Now 1.2 s in, past every last key. The values are held at the key itself, which is why exact
    // comparison works here and the blended values above needed a tolerance.
    world.frames(60);
    EXPECT_EQ(panelFader.color, (Color{1, 1, 1, 0}));
    EXPECT_EQ(rootFader.alpha, 0.0f);
    EXPECT_EQ(panelFader.size, glm::vec2(100, 50));
    EXPECT_EQ(panelFader.frameIndex, 3);
    EXPECT_TRUE(panelFader.lit);
    EXPECT_EQ(rootFader.color, (Color{0, 1, 0, 1}));
}

TEST_F(AnimTest, LoopingClipFiresEachEventOncePerLap) {
    // The clip has no tracks, so its lap is set by "length" alone. The events at 0 and 0.5 both
    // sit on the seam between two laps, and both must fire there.
    Animator& a = rig(json::parse(R"({
      "states": [{"name": "Blink", "clip": "blink"}],
      "clips": {"blink": {"loop": true, "length": 0.5, "events": [
        {"time": 0, "call": "#Fader.Mark", "arg": 0},
        {"time": 0.11, "call": "#Fader.Mark", "arg": 1},
        {"time": 0.5, "call": "#Fader.Mark", "arg": 2}]}}
    })"));
    world.frames(65);  // 1.08 s: laps end at 0.5 and 1.0
    auto count = [&](int arg) {
        return std::count_if(rootFader.calls.begin(), rootFader.calls.end(),
                             [&](auto& c) { return c.second == arg; });
    };
    // The event at 0 comes on entry, at 0.5 s and at 1.0 s. The one at 0.11 comes at 0.11 s and
    // 0.61 s; its third turn at 1.11 s lies beyond the 1.08 s run.
    EXPECT_EQ(count(0), 3);  // on entry and at each lap's start
    EXPECT_EQ(count(1), 2);
    EXPECT_EQ(count(2), 2);
    std::vector<int64_t> at011;
    for (auto& [frame, arg] : rootFader.calls)
        if (arg == 1) at011.push_back(frame);
    // 0.11 s is 6.6 frames and 0.61 s is 36.6, and an event fires in the frame that passes its
    // time, hence 7 and 37.
    EXPECT_THAT(at011, ElementsAre(7, 37));  // 0.11 s and 0.61 s
    // The state time is the time within the lap, not the total since the state was entered.
    EXPECT_LT(a.stateTime(), 0.5f);

    // A long frame crosses several laps: each crossing counts.
    rootFader.calls.clear();
    // This one step goes from 1.08 s to 2.08 s and passes 1.11 s and 1.61 s, so the event at 0.11
    // must fire twice in a single frame.
    world.frame(1.0f);
    EXPECT_EQ(count(1), 2);
}

TEST_F(AnimTest, StatesFollowTheirSourcesAndMoveOnWhenAClipEnds) {
    // A panel: hidden until "start", shown, then hidden again with a closing clip.
    Animator& a = rig(json::parse(R"({
      "parameters": {"start": false},
      "default": "Hidden",
      "states": [
        {"name": "Hidden"},
        {"name": "Show", "clip": "show", "when": {"start": true}},
        {"name": "Hide", "clip": "hide", "when": {"start": false}, "from": ["Show"], "next": "Hidden"}],
      "clips": {"show": {"tracks": [{"target": "#Fader.alpha", "keys": [[0, 0], [0.2, 1]]}]},
                "hide": {"tracks": [{"target": "#Fader.alpha", "keys": [[0, 1], [0.2, 0]]}]}}
    })"));
    // A value at which neither clip begins or ends, so it survives only if no clip has written to
    // alpha.
    rootFader.alpha = 0.5f;
    std::vector<std::string> seen;
    // Looks at the state after every frame and notes it only when it changes, so staying in a
    // state adds no entry but coming back to one does. That is why "Hidden" stands twice in the
    // expected list.
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            world.frame();
            if (seen.empty() || seen.back() != a.stateName()) seen.push_back(a.stateName());
        }
    };
    run(10);  // "start" is false, but Hide is only entered from Show
    EXPECT_EQ(rootFader.alpha, 0.5f);
    a.setBool("start", true);
    // Twenty frames are 0.33 s, longer than the 0.2 s clips, so the closing run also covers the
    // move from Hide to Hidden. Hidden has no clip, and alpha stays where Hide left it.
    run(20);
    EXPECT_EQ(rootFader.alpha, 1.0f);
    a.setBool("start", false);
    run(20);
    EXPECT_EQ(rootFader.alpha, 0.0f);
    EXPECT_THAT(seen, ElementsAre("Hidden", "Show", "Hide", "Hidden"));
}

TEST_F(AnimTest, TwoStatesOnTheSameConditionDoNotTakeTurns) {
    // Near and AlsoNear are both eligible as long as "on" is true. The first in the list wins and
    // must stay; otherwise each would give way to the other and restart it.
    Animator& a = rig(json::parse(R"({
      "parameters": {"on": false},
      "states": [{"name": "Idle"},
                 {"name": "Near", "when": {"on": true}},
                 {"name": "AlsoNear", "when": {"on": true}}]
    })"));
    a.setBool("on", true);
    // Checked in every frame, since two states taking turns could happen to be right on the last
    // one.
    for (int i = 0; i < 10; ++i) {
        world.frame();
        EXPECT_EQ(a.stateName(), "Near");
    }
}

TEST_F(AnimTest, ResetAndPlayStartTheStateOver) {
    Animator& a = rig(slideUp());
    a.setBool("start", true);
    // Forty frames reach 0.67 s, past the event at 0.54 and short of the one at 1, so a run of
    // this length from the clip's start adds one call.
    world.frames(40);
    EXPECT_EQ(panelFader.calls.size(), 1u);
    EXPECT_TRUE(a.play("Show"));  // the clip again from 0: its event comes again
    world.frames(40);
    EXPECT_EQ(panelFader.calls.size(), 2u);
    // Takes effect at once, without a frame. The parameter goes back to its declared value
    // together with the state; a "start" left true would satisfy Show's condition again.
    a.resetToDefault();
    EXPECT_EQ(a.stateName(), "Idle");
    EXPECT_FALSE(a.getBool("start"));
    // An unknown state name is answered with false and a log line, not with an exception.
    EXPECT_FALSE(a.play("Shwo"));
    EXPECT_TRUE(logged({"has no state 'Shwo'"}));
}

TEST_F(AnimTest, UnknownParameterIsReportedAndIgnored) {
    Animator& a = rig(slideUp());
    // A misspelt name creates no parameter: the set is dropped, reading it gives false, and Show's
    // condition is not met.
    a.setBool("strat", true);
    EXPECT_FALSE(a.getBool("strat"));
    EXPECT_TRUE(logged({"test.animation.json", "no parameter 'strat'"}));
    world.frames(10);
    EXPECT_EQ(a.stateName(), "Idle");
}

TEST_F(AnimTest, TracksAndEventsThatCannotBindAreReportedWithFileAndTrackWhileTheRestPlays) {
    // The first seven tracks each fail to bind for a different reason, and so do the first three
    // events. The last track and the last event are sound and prove that a bad neighbour doesn't
    // take the whole clip down.
    rig(json::parse(R"({
      "states": [{"name": "Go", "clip": "go"}],
      "clips": {"go": {
        "tracks": [
          {"target": "Panel#Fadr.alpha", "keys": [[0, 1]]},
          {"target": "Panel#Fader.alfa", "keys": [[0, 1]]},
          {"target": "Panel#Fader.turn", "keys": [[0, [0, 90, 0]]]},
          {"target": "Panel#Fader.alpha", "keys": [[0, [1, 2, 3]]]},
          {"target": "#Transform.position", "keys": [[0, [1, 2, 3]]]},
          {"target": "Nobody#Fader.alpha", "keys": [[0, 1]]},
          {"target": "Panel#Animator.unscaledTime", "keys": [[0, true]]},
          {"target": "Panel#Fader.alpha", "keys": [[0, 0], [0.1, 0.25]]}],
        "events": [
          {"time": 0.04, "call": "Panel#Fader.Pong"},
          {"time": 0.04, "call": "Panel#Fader.Ping", "arg": 3},
          {"time": 0.04, "call": "Nobody#Fader.Ping"},
          {"time": 0.04, "call": "Panel#Fader.Mark"}]}}
    })"));
    world.frames(30);
    const char* file = "test.animation.json: clip 'go'";
    EXPECT_TRUE(logged(
        {"Animator on 'Rig'", file, "track 'Panel#Fadr.alpha'", "no component type 'Fadr'"}));
    EXPECT_TRUE(logged({file, "track 'Panel#Fader.alfa'", "Fader has no field 'alfa'"}));
    EXPECT_TRUE(logged({file, "track 'Panel#Fader.turn'", "quat"}));
    // Two tracks have this target. The one with three numbers is rejected, the other goes on to
    // drive the field, so a problem belongs to a track and not to its target.
    EXPECT_TRUE(logged({file, "track 'Panel#Fader.alpha'", "its keys hold one number"}));
    // The report for a field that can't be animated has to name the one that can.
    EXPECT_TRUE(logged({file, "track '#Transform.position'", "localPosition"}));
    EXPECT_TRUE(logged({file, "track 'Nobody#Fader.alpha'", "no object 'Nobody'"}));
    EXPECT_TRUE(
        logged({file, "track 'Panel#Animator.unscaledTime'", "'Rig/Panel' has no Animator"}));
    EXPECT_TRUE(logged({file, "'Panel#Fader.Pong'", "Fader has no operation 'Pong'"}));
    EXPECT_TRUE(logged({file, "'Panel#Fader.Ping'", "takes no argument"}));
    EXPECT_TRUE(logged({file, "'Nobody#Fader.Ping'", "is not there"}));
    // The good track and event still play; an int operation without arg gets 0.
    EXPECT_EQ(panelFader.alpha, 0.25f);
    // 0.04 s is 2.4 frames, hence frame 3. Ping with an unwanted argument is absent: such an event
    // is dropped, not called without it.
    EXPECT_THAT(panelFader.calls, ElementsAre(Pair(3, 0)));
}

// Runs animators against a real content folder on disk, so that a controller is found by path
// through the ContentLibrary instead of being handed over as parsed JSON.
class AnimContentTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        // The process id and the test name keep tests running at the same time out of each other's
        // folders. What an earlier process with the same id may have left is removed first.
        dir_ = std::filesystem::temp_directory_path() /
               ("rr_anim_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "content" / "animations" / "ui");
        write("content/build.json", R"({"scenes": []})");
        write("content/animations/ui/fade.animation.json", R"({
          "states": [{"name": "Fade", "clip": "fade"}],
          "clips": {"fade": {"tracks": [{"target": "#Fader.alpha", "keys": [[0, 1], [0.25, 0]]}]}}
        })");
        // Outside the content folder: an animation path must never reach it.
        write("secret.animation.json", R"({"states": [{"name": "Stolen"}]})");
        library_ = std::make_unique<ContentLibrary>(dir_ / "content");
        // The world gets a plain pointer; library_ remains the owner.
        world.provide<ContentLibrary>(library_.get());
    }
    void TearDown() override {
        // Withdrawn first: library_ is a member of this class and is destroyed before the base
        // fixture, so the world must not keep a pointer to it.
        world.provide<ContentLibrary>(nullptr);
        std::filesystem::remove_all(dir_);
    }
    // The path is relative to dir_, one level above the content folder. Parent folders must exist
    // already, since opening a file doesn't create them. The temporary stream closes at the end of
    // the statement, so the text is on disk on return.
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(dir_ / rel) << text;
    }
    // Sets the path only after the component is added, so loading has to wait for the frames that
    // the test runs afterwards.
    Animator& animatorFor(const std::string& path) {
        Animator& a = root.addComponent<Animator>();
        a.controller.path = path;
        return a;
    }
    std::filesystem::path dir_;
    std::unique_ptr<ContentLibrary> library_;
};

TEST_F(AnimContentTest, ControllerAssetLoadsFromTheAnimationsFolder) {
    Animator& a = animatorFor("ui/fade");
    // 0.33 s, past the last key at 0.25 s. The path "ui/fade" stands for
    // animations/ui/fade.animation.json below the content folder.
    world.frames(20);
    EXPECT_EQ(a.stateName(), "Fade");
    EXPECT_EQ(rootFader.alpha, 0.0f);
}

TEST_F(AnimContentTest, MissingBadOrOutsideControllersAreReportedAndPlayNothing) {
    write("content/animations/ui/broken.animation.json",
          R"({"states": [{"name": "A", "clip": "nope"}]})");
    struct Case {
        const char* path;
        // All of them must occur in one and the same log line; spread over several lines they
        // don't count.
        std::vector<std::string_view> needles;
    };
    const Case cases[] = {
        {"ui/missing",
         {"Animator on 'Rig'", "animations/ui/missing.animation.json", "cannot be read"}},
        {"ui/broken", {"animations/ui/broken.animation.json", "state 'A': no clip named 'nope'"}},
        {"../secret", {"'../secret' is not a path inside the content folder"}},
        {"/etc/passwd", {"'/etc/passwd' is not a path inside the content folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Animator& a = animatorFor(c.path);
        world.frames(2);
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(a.stateName(), "");
        bool all = false;
        // The log mark isn't moved between cases, so lines of earlier cases are searched too. Each
        // case therefore needs a needle with its own path in it.
        for (const LogLine& l : Log::get().linesSince(logMark_)) {
            bool hit = true;
            for (auto n : c.needles)
                if (l.text.find(n) == std::string::npos) hit = false;
            all = all || hit;
        }
        EXPECT_TRUE(all);
        // All cases put their animator on the same object, so the old one is removed and a frame
        // run before the next is added.
        world.destroy(&a);
        world.frame();
    }
}

TEST(AnimShippedContent, EveryAnimationInTheContentFolderParses) {
    const auto dir = std::filesystem::path(RR_TEST_CONTENT_DIR) / "animations";
    int parsed = 0;
    // Throws if the folder doesn't exist, so a wrong path fails the test instead of passing with
    // nothing to check.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !name.ends_with(".animation.json")) continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        // The JSON is parsed inside the macro, so a syntax error is reported against its file just
        // like a bad controller, and the loop goes on to the next file.
        EXPECT_NO_THROW(AnimationController::parse(json::parse(in), entry.path().string()));
        ++parsed;
    }
    // Guards against a folder without animations, where the loop would have checked nothing.
    EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace rr::test
