// The driving screen's layout on the real scenes at the smallest and widest
// screens we draw for: every text fits its rect at the size it is drawn, the
// instruction message keeps its text and button off its frame, the pieces that
// can show at once never cover each other, and the pedals' side (the saved
// layout choice) moves every control and survives a restart.

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PictureChecks.h"
#include "PlayerCarFixture.h"

#include "engine/platform/Store.h"
#include "engine/render/Assets.h"
#include "engine/render/gl/FontFile.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"
#include "engine/vehicle/CarController.h"
#include "engine/input/PressControl.h"
#include "game/driving/DrivingHud.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/TFShiftHand.h"
#include "game/world/CarRecovery.h"

namespace rr {
namespace {

struct Screen {
    int width, height;
};
// The first two are 16:9 and the last is 20:9, so both the scale and the shape of the canvas vary.
constexpr Screen kScreens[] = {{1280, 720}, {1920, 1080}, {2400, 1080}};

// The comparisons are strict, so pieces that only share an edge do not overlap: with x ranges 0 to
// 100 and 100 to 200, the test 100 < 100 fails.
bool overlap(const UiRect& a, const UiRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Every piece of the driving screen that may be drawn while driving: the
// countdown by its line (its dimming covers the whole screen on purpose).
const std::vector<std::string> kPieces = {"Canvas/HUD/LevelInfo",
                                          "Canvas/HUD/Gauge",
                                          "Canvas/HUD/Gauge/SpeedLimit",
                                          "Canvas/HUD/PauseBtn",
                                          "Canvas/SignalPanel",
                                          "Canvas/RuleFollowPanel",
                                          "Canvas/WarningPanel",
                                          "Canvas/StuckHint",
                                          "Canvas/ObjectiveCard/Card",
                                          "Canvas/MsgPanel",
                                          "Canvas/RespawningPanel/Title",
                                          "Canvas/RespawningPanel/Three",
                                          "Canvas/RespawningPanel/Two",
                                          "Canvas/RespawningPanel/One",
                                          "Canvas/Controls/Gas",
                                          "Canvas/Controls/Brake",
                                          "Canvas/Controls/HandBrake",
                                          "Canvas/Controls/SteerLeft",
                                          "Canvas/Controls/SteerRight",
                                          "Canvas/Controls/SteeringWheel",
                                          "Canvas/Controls/GearUp",
                                          "Canvas/Controls/LeftIndicator",
                                          "Canvas/Controls/RightIndicator",
                                          "Canvas/Controls/Hazard",
                                          "Canvas/Controls/Horn",
                                          "Canvas/Controls/SeatBelt"};

// Rounds to whole units, so an overlap of less than one unit can print as two rects that merely
// touch.
std::string describe(const UiRect& r) {
    return fmt::format("[{:.0f}, {:.0f}]-[{:.0f}, {:.0f}]", r.min.x, r.min.y, r.max.x, r.max.y);
}

class scenarioHudLayout : public test::PlayerCarFixture {
protected:
    void screen(const Screen& s) {
        play(fmt::format(R"([{{"do": "setScreenSize", "width": {}, "height": {}}}])", s.width,
                         s.height));
    }
    // Gives the rect in canvas units, not pixels. It returns a value, so it can't use ASSERT: a
    // missing object is reported and the empty rect is returned, as it is for an object that
    // placeUi can't place.
    UiRect rectOf(const std::string& path) {
        SceneObject* o = world().find(path, true);
        EXPECT_NE(o, nullptr) << path;
        const auto p = o ? placeUi(*o) : std::nullopt;
        return p ? p->canvasBounds() : UiRect{};
    }
    // The label laid out as the renderer draws it on this screen.
    TextBlock laidOut(const Text& text) {
        // Text is laid out in whole pixels, so the box and both font sizes are scaled from canvas
        // units first. At a scale of 1.5, a font size of 30 in a 200-wide box becomes 45 px in 300
        // px.
        const auto p = placeUi(text.object());
        const float scale = p ? p->canvas->scaleFactor() : 1.0f;
        const glm::vec2 box = p ? p->canvasBounds().size() * scale : glm::vec2(0.0f);
        return layoutText(
            text.text, font_, box,
            TextFit{static_cast<int>(std::lround(text.fontSize * scale)),
                    static_cast<int>(std::lround(text.minFontSize * scale)), text.wrap});
    }
    // The default of 99 lines in effect sets no limit, so only the fit counts. Callers pass a
    // smaller number where a wrapped text would fit its box and still be wrong.
    void expectFits(Text& text, const std::string& what, size_t maxLines = 99) {
        const TextBlock b = laidOut(text);
        EXPECT_TRUE(b.fits) << what << " '" << text.text << "' at " << b.pixelSize
                            << " px: " << b.width << " x " << b.height << " in "
                            << describe(rectOf(text.object().path()));
        EXPECT_LE(b.lines.size(), maxLines) << what << " '" << text.text << "'";
    }
    // Visits the object before its children and does not look at whether they are active, so
    // hidden panels are measured too.
    void eachText(SceneObject& o, const std::function<void(Text&)>& f) {
        if (Text* t = o.getComponent<Text>()) f(*t);
        for (const auto& c : o.children()) eachText(*c, f);
    }

    // Every label is measured with this one font, so the results hold only while the labels are
    // drawn with it.
    FontFile font_{FontFile::find("DejaVu Sans")};
};

TEST_F(scenarioHudLayout, EveryTextFitsItsRectAtEveryScreenSize) {
    startDriving(0);
    // An ASSERT that fails inside a helper returns from the helper alone. Without this check the
    // test would go on with no car to drive.
    if (HasFatalFailure()) return;
    GameplayManager* gm = world().findObjectOfType<GameplayManager>();
    ASSERT_NE(gm, nullptr);
    Text* rule = gm->ruleEvaluationText.get();
    Text* hint = world().find("Canvas/StuckHint/Text", true)->getComponent<Text>();
    Text* card = world().find("Canvas/ObjectiveCard/Card/Line", true)->getComponent<Text>();
    const CarRecovery* recovery = car->object().getComponent<CarRecovery>();
    ASSERT_TRUE(rule && hint && card && recovery);

    std::vector<std::string> lines;
    for (const char* kind :
         {"stop", "yield", "no_entry", "left_turn", "right_turn", "one_way_left", "one_way_right",
          "traffic_signal", "diversion", "no_parking", "roundabout", "uturn", "no_uturn", "no_horn",
          "no_overtaking", "speed30", "bicycle_lane", "bus_lane"}) {
        int n = -1;
        // The card's own function supplies the wording, so a changed line is measured without
        // touching this test. A new kind has to be added to the list above.
        lines.push_back(ObjectiveCard::lineFor(kind, n));
    }
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(fmt::format("{} x {}", s.width, s.height));
        // The size has to be set before anything is measured, because the canvas scale and the
        // rects follow from it.
        screen(s);
        // What the scenes and the panels say as authored, shown or not.
        for (const char* root : {"Canvas"})
            eachText(*world().find(root, true), [&](Text& t) {
                // Labels that are empty in the scene have nothing to measure yet; the ones filled
                // in while driving are tried further down.
                if (!t.text.empty()) expectFits(t, t.object().path());
            });
        // What is written in while driving: every rule's result on one line,
        for (int i = 0; i < GameplayManager::kRuleCount; ++i)
            for (const auto& [suffix, followed] :
                 {std::pair{" Followed", true}, std::pair{"not Followed", false}}) {
                // Rule 21 has its own wording, "is Fasten" instead of "Followed". The text goes
                // through the manager so that the label holds the rule's name and the suffix
                // together, as in play.
                gm->RuleTextshow(i, i == 21 ? (followed ? " is Fasten" : " is not Fasten") : suffix,
                                 followed);
                // A result that wraps onto a second line fails here even when both lines fit the
                // rect.
                expectFits(*rule, "rule result", 1);
            }
        // both stuck hints, and any two lines of the objective card.
        for (const std::string& h : {recovery->gearHint, recovery->brakeHint}) {
            // Written straight into the label, so the car need not get stuck; the strings are the
            // ones the recovery component holds.
            hint->text = h;
            expectFits(*hint, "stuck hint");
        }
        // Both orders and a line paired with itself are tried: 18 kinds give 324 cards on each
        // screen.
        for (const std::string& a : lines)
            for (const std::string& b : lines) {
                card->text = a + "\n" + b;
                // The text already holds two lines, so a third can only come from one of them
                // being too wide and wrapping.
                expectFits(*card, "objective card", 2);
            }
    }
}

TEST_F(scenarioHudLayout, TheMessageFrameKeepsItsTextAndButtonInside) {
    startDriving(0);
    if (HasFatalFailure()) return;
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(fmt::format("{} x {}", s.width, s.height));
        screen(s);
        UiRect inside = rectOf("Canvas/MsgPanel");
        const glm::vec2 frame(16.0f);  // the frame's outline and rounded corners
        // Moves each side in by 16 canvas units: a panel from 100 to 500 leaves 116 to 484. A part
        // that lies exactly on that inner edge still passes.
        inside.min += frame;
        inside.max -= frame;
        for (const char* part : {"Title", "Texts", "OK"}) {
            const UiRect r = rectOf(std::string("Canvas/MsgPanel/") + part);
            EXPECT_TRUE(r.min.x >= inside.min.x && r.min.y >= inside.min.y &&
                        r.max.x <= inside.max.x && r.max.y <= inside.max.y)
                << part << " " << describe(r) << " reaches the frame " << describe(inside);
        }
        // Both parts can lie inside the frame and still cover each other, so the pair is compared
        // as well.
        EXPECT_FALSE(overlap(rectOf("Canvas/MsgPanel/Texts"), rectOf("Canvas/MsgPanel/OK")));
    }
}

TEST_F(scenarioHudLayout, NoPictureIsStretchedBeyondItsOwnSize) {
    startDriving(0);
    if (HasFatalFailure()) return;
    screen({2400, 1080});
    test::PictureRule rule;
    // The steering highlights are soft glows: a blur drawn larger stays a blur.
    rule.exempt = [](const Image& i) {
        // The match is on part of the sprite's path, so a highlight whose file name lacks
        // "highlight_" falls under the rule again.
        return i.sprite.path.find("highlight_") != std::string::npos;
    };
    // One line comes back for each offending picture, so every one is reported by itself and an
    // empty list passes.
    for (const std::string& line : test::stretchedPictures(world(), *world().find("Canvas"), rule))
        ADD_FAILURE() << line;
}

TEST_F(scenarioHudLayout, PiecesThatCanShowTogetherNeverCoverEachOther) {
    startDriving(0);
    if (HasFatalFailure()) return;
    const std::vector<std::string>& pieces = kPieces;
    // The wheel and the arrows are never shown together, the countdown shows
    // one step at a time, the objective card steps aside while a rule result,
    // a warning or a message shows in its place, and the warning, the stuck
    // hint and the countdown wait while a message is open.
    auto exclusive = [](const std::string& a, const std::string& b) {
        auto wheel = [](const std::string& p) { return p.ends_with("SteeringWheel"); };
        // "/Steer" also matches SteeringWheel, which is why the rule below asks for an arrow that
        // is not the wheel.
        auto arrow = [](const std::string& p) { return p.find("/Steer") != std::string::npos; };
        // The countdown's Title is left out on purpose: it is drawn together with a step, so it
        // must stay clear of all three.
        auto step = [](const std::string& p) {
            return p.ends_with("/Three") || p.ends_with("/Two") || p.ends_with("/One");
        };
        auto card = [](const std::string& p) { return p.ends_with("ObjectiveCard/Card"); };
        auto queued = [](const std::string& p) {
            return p.ends_with("RuleFollowPanel") || p.ends_with("WarningPanel") ||
                   p.ends_with("MsgPanel");
        };
        auto message = [](const std::string& p) { return p.ends_with("MsgPanel"); };
        // RespawningPanel is searched for anywhere in the path, so the countdown's title and its
        // three steps all count as waiting.
        auto waits = [](const std::string& p) {
            return p.ends_with("WarningPanel") || p.ends_with("StuckHint") ||
                   p.find("RespawningPanel") != std::string::npos;
        };
        // Each rule is written both ways round, because the loop hands over a pair in list order
        // and either piece may come first.
        return (wheel(a) && arrow(b) && !wheel(b)) || (wheel(b) && arrow(a) && !wheel(a)) ||
               (step(a) && step(b)) || (card(a) && queued(b)) || (card(b) && queued(a)) ||
               (message(a) && waits(b)) || (message(b) && waits(a));
    };
    auto* shift = world().find("Canvas/HandLayout")->getComponent<TFShiftHand>();
    ASSERT_NE(shift, nullptr);
    for (bool right : {true, false}) {
        // Calls the component directly instead of tapping the pause menu, so both sides can be
        // measured in one drive.
        shift->rightHand(right);
        for (const Screen& s : kScreens) {
            SCOPED_TRACE(
                fmt::format("{} x {}, {} hand", s.width, s.height, right ? "right" : "left"));
            screen(s);
            // Read again for each screen, since the canvas's size in its own units can change with
            // the screen's shape.
            const UiRect canvas = rectOf("Canvas");
            for (size_t i = 0; i < pieces.size(); ++i) {
                const UiRect a = rectOf(pieces[i]);
                EXPECT_TRUE(a.min.x >= canvas.min.x && a.min.y >= canvas.min.y &&
                            a.max.x <= canvas.max.x && a.max.y <= canvas.max.y)
                    << pieces[i] << " " << describe(a) << " is off the screen";
                // Starting at i + 1 takes each pair once: 26 pieces make 325 pairs for each screen
                // and hand, before the exceptions are left out.
                for (size_t j = i + 1; j < pieces.size(); ++j) {
                    if (exclusive(pieces[i], pieces[j])) continue;
                    // Gauge and its child SpeedLimit are no exception, so the sign has to lie
                    // outside the gauge's own rect.
                    EXPECT_FALSE(overlap(a, rectOf(pieces[j])))
                        << pieces[i] << " " << describe(a) << " covers " << pieces[j] << " "
                        << describe(rectOf(pieces[j]));
                }
            }
        }
    }
}

// Level 9 opens with the seat belt's result and, a few metres on, the two-way
// road's message: with the belt fastened and the gas held both are up at
// once. On every frame, at the smallest and the widest screen, nothing drawn
// covers anything else, and the message's text is there from its panel's
// first frame.
class scenarioLevelNineStart : public scenarioHudLayout,
                               public ::testing::WithParamInterface<Screen> {};

TEST_P(scenarioLevelNineStart, NothingDrawnCoversAnythingElseAndTheMessageOpensWithItsText) {
    const Screen s = GetParam();
    // Does by hand what startDriving does for the other tests, because the level and the screen
    // size must be set before the scene loads.
    const nlohmann::json report = play(fmt::format(R"([
        {{"do": "setStore", "values": {{"Mode": 1, "CurrentLevel": 9, "DrivingLockLevels": 9,
            "currentvehicle": 0, "ControlSettings": 1, "AutoGear": 0, "SoundSetting": 0,
            "MusicSetting": 0, "GraphicQuality": 2}}}},
        {{"do": "setScreenSize", "width": {}, "height": {}}},
        {{"do": "loadScene", "scene": "GameScene"}}])",
                                                   s.width, s.height));
    ASSERT_TRUE(report["completed"].get<bool>()) << report["error"];
    // Waits up to 2400 frames, 40 seconds at 60 frames a second, for the controls to appear. A
    // lane tutorial would hold them back, so it is skipped as soon as its button shows.
    for (int i = 0; i < 60 * 40 && !active("Canvas/Controls"); ++i) {
        if (active("Canvas/SkipTutBtn"))
            play(R"([{"do": "call", "target": "GameplayManager#GameplayManager.skipTutorial"}])");
        frames(1);
    }
    ASSERT_TRUE(active("Canvas/Controls"));
    // The fixture's car has to be filled in here, as startDriving was not called.
    car = CarController::activePlayer(world());
    ASSERT_NE(car, nullptr);

    // A piece can be active while its group is faded out. Below an alpha of 0.01 it counts as not
    // drawn, so it can't be said to cover anything.
    auto drawn = [&](const std::string& path) {
        const SceneObject* o = world().find(path, true);
        return o && o->activeInHierarchy() && groupStateOf(*o).alpha > 0.01f;
    };
    // The container itself being active proves nothing; at least one of its children has to be
    // active for the message to have a text.
    auto messageText = [&] {
        const SceneObject* texts = world().find("Canvas/MsgPanel/Texts", true);
        for (const auto& c : texts->children())
            if (c->activeInHierarchy()) return true;
        return false;
    };
    int together = 0, faults = 0;
    bool wasOpen = false, opened = false;
    // Runs once for each frame and carries its state in the captured variables: opened ends the
    // driving loop, together counts the frames with both panels up, and faults limits the reports.
    auto check = [&](int frame) {
        std::vector<std::string> shown;
        for (const std::string& p : kPieces)
            if (drawn(p)) shown.push_back(p);
        if (drawn("Canvas/MsgPanel") && drawn("Canvas/RuleFollowPanel")) ++together;
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                // No exceptions are applied here, unlike in the test above: if two pieces are
                // drawn on the same frame and overlap, that is a failure whatever the pair.
                const UiRect a = rectOf(shown[i]), b = rectOf(shown[j]);
                // The counter rises only on an overlap, since && stops at the first false. Five
                // reports are printed; otherwise a fault that lasts would repeat on every frame.
                if (overlap(a, b) && faults++ < 5)
                    ADD_FAILURE() << "frame " << frame << ": " << shown[i] << " " << describe(a)
                                  << " covers " << shown[j] << " " << describe(b);
            }
        // Uses active, not drawn, so the text must be there from the frame the panel is switched
        // on, even if it is still fading in.
        const bool open = active("Canvas/MsgPanel");
        if (open && !wasOpen) {
            opened = true;
            EXPECT_TRUE(messageText()) << "frame " << frame << ": the message opened without its text";
        }
        wasOpen = open;
    };

    play(R"([{"do": "tap", "target": "Canvas/Controls/SeatBelt"}])");
    // Full gas, and nothing in the test lets go of it, so the car keeps pressing on during and
    // after the message.
    car->gasInput.get()->hold(1.0f);
    int frame = 0;
    // Ends on the frame the message opens, or after 480 frames. The frame number runs on through
    // the later loops, so a failure can be placed in the whole drive.
    for (; frame < 60 * 8 && !opened; ++frame) {
        frames(1);
        check(frame);
    }
    ASSERT_TRUE(opened) << "no message within 8 s of driving";
    // Another second and a half with the message open, long enough for both panels to be compared
    // over many frames.
    for (int i = 0; i < 90; ++i, ++frame) {
        frames(1);
        check(frame);
    }
    // Without this the overlap checks could pass simply because the two panels were never up at
    // once.
    EXPECT_GT(together, 0) << "the belt's result was gone before the message opened";
    // The player reads it and goes on.
    play(R"([{"do": "tap", "target": "Canvas/MsgPanel/OK"}])");
    // Three more seconds cover the message closing and whatever had been waiting for it to go.
    for (int i = 0; i < 60 * 3; ++i, ++frame) {
        frames(1);
        check(frame);
    }
    EXPECT_FALSE(active("Canvas/MsgPanel"));
}

INSTANTIATE_TEST_SUITE_P(Screens, scenarioLevelNineStart,
                         ::testing::Values(Screen{1280, 720}, Screen{2400, 1080}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // size is joined with an x: w1280x720.
                             return fmt::format("w{}x{}", info.param.width, info.param.height);
                         });

// The controls every arrangement of a scene moves, by path.
std::vector<std::string> arranged(World& world) {
    // Comes back empty if the object or its arrangement is missing. The callers therefore ask for
    // at least eight entries first, or their loops would pass without comparing anything.
    std::vector<std::string> out;
    if (SceneObject* o = world.find("Canvas/HandLayout/RightHand", true))
        if (auto* a = o->getComponent<ControlArrangement>())
            for (const ControlPlace& p : a->places)
                if (p.control) out.push_back(p.control->path());
    return out;
}

class scenarioHandLayout : public scenarioHudLayout {
protected:
    // Keyed by path, so two snapshots can be compared control by control or as a whole with ==.
    std::map<std::string, UiRect> rects() {
        std::map<std::string, UiRect> out;
        for (const std::string& path : arranged(world())) out[path] = rectOf(path);
        return out;
    }
    // The pedals on the side they should be: the gas's centre in that half.
    void expectPedals(bool right) {
        const float middle = rectOf("Canvas").center().x;
        // Comparing the result with right covers both hands in one line: for the left hand the gas
        // must not be past the middle. The arrows are held to the opposite half.
        EXPECT_EQ(rectOf("Canvas/Controls/Gas").center().x > middle, right);
        EXPECT_EQ(rectOf("Canvas/Controls/SteerLeft").center().x < middle, right);
        // Whichever side, the brake is left of the gas and the left arrow left of the right one.
        EXPECT_LT(rectOf("Canvas/Controls/Brake").center().x,
                  rectOf("Canvas/Controls/Gas").center().x);
        EXPECT_LT(rectOf("Canvas/Controls/SteerLeft").center().x,
                  rectOf("Canvas/Controls/SteerRight").center().x);
    }
    // The buttons belong to the pause panel, so the game must be paused before this is called. The
    // extra frame lets the move take effect before anything is measured.
    void choose(const char* side) {
        play(fmt::format(R"([{{"do": "tap", "target": "Canvas/Panels/PausePanel/Hand/{}"}},
                            {{"do": "advance", "frames": 1}}])",
                         side));
    }
    // 0 stands for the right hand and 1 for the left.
    int stored() { return world().service<Store>()->getInt("HandLayout"); }
};

TEST_F(scenarioHandLayout, TheDrivingSceneMovesEveryControlAndKeepsTheChoiceAcrossARestart) {
    startDriving(0);
    if (HasFatalFailure()) return;
    screen({1280, 720});
    ASSERT_GE(arranged(world()).size(), 8u);
    // Nothing has been chosen yet, so this also checks that the pedals start on the right.
    const auto rightHand = rects();
    expectPedals(true);

    play(R"([{"do": "call", "target": "GameplayManager#GameplayManager.Pause"},
             {"do": "advance", "frames": 2}])");
    choose("Left");
    EXPECT_EQ(stored(), 1);
    const auto leftHand = rects();
    // Every control has to move, not just the pedals; one missing from the left arrangement would
    // keep its old rect and fail.
    for (const auto& [path, r] : rightHand)
        EXPECT_NE(r, leftHand.at(path)) << path << " stays at " << describe(r);
    expectPedals(false);

    // A restart loads the scene anew: the saved choice comes back with it.
    play(R"([{"do": "call", "target": "GameplayManager#GameplayManager.Restart"},
             {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 30}])");
    // The rects are compared for exact equality, so both snapshots must be taken at the same
    // screen size.
    screen({1280, 720});
    EXPECT_EQ(rects(), leftHand);

    // And so does a new start of the game on the same saved game.
    stop();
    startDriving(0);
    if (HasFatalFailure()) return;
    screen({1280, 720});
    EXPECT_EQ(rects(), leftHand);

    play(R"([{"do": "call", "target": "GameplayManager#GameplayManager.Pause"},
             {"do": "advance", "frames": 2}])");
    choose("Right");
    EXPECT_EQ(stored(), 0);
    // Going back must restore the first layout exactly, so switching sides leaves no drift behind.
    EXPECT_EQ(rects(), rightHand);
}

TEST_F(scenarioHandLayout, TheParkingSceneFollowsTheSameChoice) {
    // HandLayout is stored before the scene loads, so the left layout has to come from the saved
    // value, with no button pressed.
    play(
        R"([{"do": "setStore", "values": {"Mode": 2, "CurrentParkingLevel": 1, "ParkingLockLevels": 1,
                 "currentvehicle": 0, "Mode2": 1, "ControlSettings": 1, "AutoGear": 0,
                 "SoundSetting": 0, "MusicSetting": 0, "HandLayout": 1}},
             {"do": "setScreenSize", "width": 2400, "height": 1080},
             {"do": "loadScene", "scene": "ParkingScene"},
             {"do": "waitUntil", "active": "Canvas/Controls", "timeout": 30}])");
    ASSERT_GE(arranged(world()).size(), 8u);
    expectPedals(false);
    const auto leftHand = rects();
    play(R"([{"do": "call", "target": "ParkingManager#ParkingManager.Pause"},
             {"do": "advance", "frames": 2}])");
    choose("Right");
    EXPECT_EQ(stored(), 0);
    expectPedals(true);
    // The other direction from the driving test: starting on the left, every control must leave
    // its place when the right side is chosen.
    for (const auto& [path, r] : rects())
        EXPECT_NE(r, leftHand.at(path)) << path << " stays at " << describe(r);
}

}  // namespace
}  // namespace rr
