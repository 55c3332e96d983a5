// Controller files: what parses, and the messages for what does not, each
// naming the file and the part of it that is wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/anim/AnimationController.h"
#include "engine/core/World.h"

namespace rr::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// A valid controller with one piece replaced by `patch` (a JSON merge patch).
json withPatch(const char* patch) {
    // This base has to parse by itself, or the mistake cases would fail for a reason other than
    // their patch. Its last key and its only event both lie at 0.5 s, which the length cases rely
    // on.
    json doc = json::parse(R"({
      "parameters": {"start": false},
      "default": "Idle",
      "states": [{"name": "Idle"}, {"name": "Show", "clip": "show", "when": {"start": true}}],
      "clips": {"show": {"tracks": [{"target": "#Fader.alpha", "keys": [[0, 0], [0.5, 1]]}],
                         "events": [{"time": 0.5, "call": "#Fader.Mark", "arg": 1}]}}
    })");
    // A merge patch joins objects key by key but replaces lists whole. A patch of "events"
    // therefore leaves the clip's tracks in place, while a patch of "states" has to list Idle
    // again if it is still wanted.
    doc.merge_patch(json::parse(patch));
    return doc;
}

TEST(AnimationControllerParse, AuthoredPiecesComeThroughInOrder) {
    // The events are written late one first, 1.5 s before 0.5 s, so the checks below can tell
    // sorted order from file order. The base's track survives the patch.
    auto c = AnimationController::parse(withPatch(R"({
      "clips": {"show": {"length": 2, "events": [{"time": 1.5, "call": "A/B#Fader.Mark", "arg": 2},
                                                  {"time": 0.5, "call": "#Fader.Ping"}]}}})"),
                                        "f.json");
    // The size checks are ASSERTs because the lines after them index into the lists; going on with
    // too few entries would read past the end.
    ASSERT_EQ(c->states.size(), 2u);
    // State and clip names are resolved to list positions: "Idle" is state 0, and "show" is clip
    // 0.
    EXPECT_EQ(c->defaultState, 0);
    EXPECT_EQ(c->states[1].clip, 0);
    ASSERT_EQ(c->clips.size(), 1u);
    const AnimationClip& clip = c->clips[0];
    EXPECT_EQ(clip.length, 2.0f);
    ASSERT_EQ(clip.events.size(), 2u);
    EXPECT_EQ(clip.events[0].time, 0.5f);  // sorted by time
    EXPECT_FALSE(clip.events[0].arg.has_value());
    // The call "A/B#Fader.Mark" splits at '#' into the object path and the rest, and the rest at
    // '.' into type and member.
    EXPECT_EQ(clip.events[1].call.objectPath, "A/B");
    EXPECT_EQ(clip.events[1].call.typeName, "Fader");
    EXPECT_EQ(clip.events[1].call.member, "Mark");
    EXPECT_EQ(clip.events[1].arg, 2);
}

TEST(AnimationControllerParse, LengthDefaultsToTheLastKeyOrEvent) {
    // The patch replaces the event at 0.5 s with one at 0.75 s, while the track still ends at 0.5
    // s. The expected 0.75 thus shows that events count towards the length, not keys alone.
    auto c = AnimationController::parse(withPatch(R"({"clips": {"show": {"events": [
        {"time": 0.75, "call": "#Fader.Ping"}]}}})"),
                                        "f.json");
    EXPECT_EQ(c->clips[0].length, 0.75f);
}

TEST(AnimationControllerParse, MistakesNameTheFileAndWhereInIt) {
    struct Case {
        const char* patch;
        const char* message;
    };
    // Each patch puts one mistake into the base, and the rest of the base stays in force. Length
    // 0.25 is too short because the key and event at 0.5 s remain; the looping case empties both
    // lists so that nothing gives the clip a length. Keys at 0 and 0 show that equal times are
    // refused, not just falling ones.
    const Case cases[] = {
        {R"({"clips": {"show": {"tracks": [{"target": "#Fader.alpha", "keys": [[0, 0], [0, 1]]}]}}})",
         "clip 'show', track '#Fader.alpha': key 1: times must increase"},
        {R"({"clips": {"show": {"tracks": [{"target": "#Fader.alpha", "keys": [[0, 0], [1, [1, 1]]]}]}}})",
         "track '#Fader.alpha': key 1: every key of a track has the same kind"},
        {R"({"clips": {"show": {"tracks": [{"target": "#Fader.color", "keys": [[0, "#GG0000"]]}]}}})",
         "key 0: '#GG0000' is not a colour"},
        {R"({"clips": {"show": {"tracks": [{"target": "Fader.alpha", "keys": [[0, 0]]}]}}})",
         "clip 'show': 'Fader.alpha' is not \"Path#Type.member\""},
        {R"({"clips": {"show": {"tracks": [{"target": "#Fader.alpha", "keys": []}]}}})",
         "'keys' must be a list of at least one [time, value]"},
        {R"({"clips": {"show": {"tracks": [{"target": "#Fader.alpha", "keys": [[0, 1]], "interpolation": "cubic"}]}}})",
         "interpolation is \"linear\" or \"step\""},
        {R"({"clips": {"show": {"loops": true}}})", "clip 'show': unknown key 'loops'"},
        {R"({"clips": {"show": {"length": 0.25}}})",
         "clip 'show': 'length' is shorter than its last key or event"},
        {R"({"clips": {"show": {"loop": true, "tracks": [], "events": []}}})",
         "clip 'show': a looping clip needs a length above 0"},
        {R"({"clips": {"show": {"events": [{"time": 0.1, "call": "#Fader.Mark", "arg": 1.5}]}}})",
         "clip 'show', event 0: 'arg' must be a whole number"},
        {R"({"clips": {"show": {"events": [{"time": -1, "call": "#Fader.Mark"}]}}})",
         "event 0: the time must not be negative"},
        {R"({"clips": {"show": {"events": [{"time": 0, "call": "#Transform.localPosition"}]}}})",
         "events call operations of components"},
        {R"({"states": [{"name": "Idle"}, {"name": "Show", "clip": "shwo"}]})",
         "state 'Show': no clip named 'shwo'"},
        {R"({"states": [{"name": "Idle"}, {"name": "Show", "when": {"strat": true}}]})",
         "state 'Show': 'when' names unknown parameter 'strat'"},
        {R"({"states": [{"name": "Idle"}, {"name": "Show", "from": ["Idel"]}]})",
         "state 'Show': 'from' names unknown state \"Idel\""},
        {R"({"states": [{"name": "Idle"}, {"name": "Idle"}]})",
         "state 1: a second state named 'Idle'"},
        {R"({"default": "Hidden"})", "'default' names unknown state 'Hidden'"},
        {R"({"states": []})", "'states' must be a list of at least one state"},
        {R"({"parameters": {"start": 1}})", "parameter 'start': the default must be true or false"},
        {R"({"stats": []})", "unknown key 'stats'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        try {
            AnimationController::parse(withPatch(c.patch),
                                       "content/animations/ui/panel.animation.json");
            // Reached only when parse did not throw. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "parsed";
        } catch (const ContentError& e) {
            // File and place are checked apart, so a case's message can be any fragment of the
            // text and need not repeat the file name.
            EXPECT_THAT(e.what(), HasSubstr("content/animations/ui/panel.animation.json: "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(AnimationTrackSample, LinearBlendsStepHoldsAndBothClampAtTheEnds) {
    AnimationTrack t;
    // The gaps are uneven, 1 s and then 2 s, and y rises and falls again, so a blend that ignored
    // the gap's width or used the wrong pair of keys would show.
    t.keys = {{0.0f, {0, 0, 0, 0}}, {1.0f, {10, 20, 0, 0}}, {3.0f, {30, 0, 0, 0}}};
    struct Case {
        KeyInterpolation mode;
        float at;
        float x;
        float y;
    };
    // Linear at 2.0 is halfway from key 1.0 to key 3.0: x = 10 + 20 / 2 = 20 and y = 20 - 20 / 2 =
    // 10. Step keeps 10, 20 up to 2.9 and changes at exactly 3.0, so a key's own time belongs to
    // that key. Times -1 and 9 give the first and last key's values.
    const Case cases[] = {
        {KeyInterpolation::Linear, -1.0f, 0, 0},  {KeyInterpolation::Linear, 0.5f, 5, 10},
        {KeyInterpolation::Linear, 2.0f, 20, 10}, {KeyInterpolation::Linear, 9.0f, 30, 0},
        {KeyInterpolation::Step, 0.5f, 0, 0},     {KeyInterpolation::Step, 1.0f, 10, 20},
        {KeyInterpolation::Step, 2.9f, 10, 20},   {KeyInterpolation::Step, 3.0f, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " at " << c.at);
        t.interpolation = c.mode;
        const auto v = t.sample(c.at);
        EXPECT_FLOAT_EQ(v[0], c.x);
        EXPECT_FLOAT_EQ(v[1], c.y);
    }
}

TEST(AssetPaths, OnlyPathsInsideTheContentFolderAreSafe) {
    // Spaces, hyphens, underscores and a dot inside a name are all accepted.
    for (const char* ok : {"ui/panel", "panel", "cars/sedan 2", "ui/fade-in_v2", "a.b/c"})
        EXPECT_TRUE(isSafeAssetPath(ok)) << ok;
    // Refused are the empty path, "." or ".." as a step, a leading, doubled or trailing slash, a
    // backslash, a line break and a drive-style colon. The ".." is caught in mid-path too, as
    // "ui/../../x" shows.
    for (const char* bad :
         {"", "../x", "ui/../../x", "/etc/passwd", "ui//x", "ui/", "./x", "ui\\x", "ui/x\n", "C:x"})
        EXPECT_FALSE(isSafeAssetPath(bad)) << bad;
}

}  // namespace
}  // namespace rr::test
