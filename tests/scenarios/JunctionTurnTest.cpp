// Level 1's junctions turned the way a new player turns them: the right arrow
// held down from the junction's edge until the car faces the new road, at
// town speed, with the gas key kept as a player keeps it, all through the
// same input devices as the window's keyboard. Each turn must end in the new
// road's lanes without touching a kerb, a building or a prop. The figures of
// every turn go to <build>/junction_turns.md, those of the keys' feel (turn
// rate, taps, stopping, pulling away) to <build>/key_feel.md.

#include <gtest/gtest.h>

#include "PlayerCarFixture.h"

#include <SDL_events.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/input/InputDevices.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

// The keyboard as the window feeds it: key events through InputDevices with
// the default key map (Up gas, Down brake, the arrows steer).
class Keyboard {
public:
    explicit Keyboard(Game& game) : devices_(game.world(), game.ui(), KeyMap::defaults()) {}
    void set(SDL_Keycode key, bool down) {
        if (down == isDown(key)) return;
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        devices_.beginFrame();
        devices_.handleEvent(e);
        devices_.endFrame();
        if (down)
            down_.push_back(key);
        else
            down_.erase(std::find(down_.begin(), down_.end(), key));
    }
    bool isDown(SDL_Keycode key) const {
        return std::find(down_.begin(), down_.end(), key) != down_.end();
    }
    void allUp() {
        while (!down_.empty()) set(down_.back(), false);
    }

private:
    InputDevices devices_;
    std::vector<SDL_Keycode> down_;
};

class KeyDriving : public test::PlayerCarFixture {
protected:
    std::unique_ptr<Keyboard> keys;
    void startOnKeys(int vehicle, bool automatic = false) {
        startDriving(vehicle, "levels/DrivingTest1", automatic);
        if (HasFatalFailure()) return;
        keys = std::make_unique<Keyboard>(game());
    }
    void TearDown() override {
        if (keys) keys->allUp();
        keys.reset();
        test::PlayerCarFixture::TearDown();
    }
    // The gas key as a player keeps a speed: down below it, up above.
    void cruiseOnKeys(float kmh) {
        if (car->speedKmh() < kmh - 0.5f)
            keys->set(SDLK_UP, true);
        else if (car->speedKmh() > kmh + 0.5f)
            keys->set(SDLK_UP, false);
    }
    // Up to `kmh` on the gas key, heading north on open ground east of the track.
    void upToSpeed(float kmh) {
        place(2150.0f, -190.0f, 0.0f);
        for (int i = 0; i < 60 * 20 && car->speedKmh() < kmh - 0.3f; ++i) {
            keys->set(SDLK_UP, true);
            frames(1);
        }
        for (int i = 0; i < 60; ++i) {  // steady
            cruiseOnKeys(kmh);
            frames(1);
        }
    }
    float yawRate() const { return std::abs(car->body()->angularVelocity().y); }
};

// One row of a figures table in the build dir: <build>/<table>.md is
// written anew from every row so far, one file a case so that cases running
// side by side do not write over each other.
void figure(const std::string& table, const std::string& header, const std::string& name,
            const std::string& row) {
    const fs::path dir = fs::path(RR_BUILD_DIR) / table;
    fs::create_directories(dir);
    std::ofstream(dir / (name + ".row")) << row << "\n";
    std::vector<fs::path> rows;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".row") rows.push_back(e.path());
    std::sort(rows.begin(), rows.end());
    const fs::path temp = dir / (name + ".tmp");
    {
        std::ofstream out(temp);
        out << header;
        for (const fs::path& r : rows) {
            std::ifstream in(r);
            out << in.rdbuf();
        }
    }
    fs::rename(temp, fs::path(RR_BUILD_DIR) / (table + ".md"));
}

void feel(const std::string& name, const std::string& row) {
    figure("key_feel", "| on the keys | what the car does |\n|---|---|\n", name, row);
}

// The widest is the most the car's middle swung left of the new road's centre
// line, into the oncoming lane.
// A right turn from the north-bound lane of the west road into a road going
// east: the junction at (-240, zJunction), the new road's lanes between
// zJunction - 3.5 and zJunction + 3.5.
struct Turn {
    const char* name;
    float zJunction;
    float kmh;
    int vehicle = 0;     // 0 the sedan, 1 the compact
    float early = 0.0f;  // m before the junction's edge the key goes down (- : into it)
};

struct Figures {
    float entryKmh = 0, seconds = 0, heldSeconds = 0, exitZ = 0, widest = -1e9f, tightest = 1e9f;
};

class scenarioJunctionTurn : public KeyDriving, public ::testing::WithParamInterface<Turn> {};

class scenarioJunctionTurnStability : public KeyDriving, public ::testing::WithParamInterface<int> {};

class scenarioKeyFeel : public KeyDriving {};

void record(const Turn& t, const Figures& f) {
    figure("junction_turns",
           "| junction | km/h | key held s | turn s | tightest radius m | lane (m from "
           "centre line, - right) | widest m |\n|---|---|---|---|---|---|---|\n",
           t.name,
           fmt::format("| {} | {:.0f} | {:.1f} | {:.1f} | {:.1f} | {:+.1f} | {:.1f} |", t.name,
                       f.entryKmh, f.heldSeconds, f.seconds, f.tightest, f.exitZ, f.widest));
}

TEST_P(scenarioJunctionTurn, HoldingTheKeyFromTheJunctionsEdgeTurnsCleanlyIntoTheRoad) {
    const Turn t = GetParam();
    startOnKeys(t.vehicle);
    if (HasFatalFailure()) return;
    // On the west road 60 m before the junction, in the right-hand lane.
    place(-238.25f, t.zJunction - 60.0f, 0.0f);
    auto& probe = car->object().addComponent<test::ContactProbe>();

    // Up to speed; the key goes down as the front bumper meets the junction.
    const float nose = 2.2f;  // m from the car's origin to its front bumper
    const float early = t.early;
    for (int i = 0; i < 60 * 30 && plan().y + nose < t.zJunction - 3.5f - early; ++i) {
        cruiseOnKeys(t.kmh);
        frames(1);
    }
    ASSERT_LT(plan().y + nose, t.zJunction - 2.5f - early) << "the car did not reach the junction";
    Figures f;
    f.entryKmh = car->speedKmh();
    keys->set(SDLK_RIGHT, true);
    int held = 0, total = 0;
    glm::vec2 last = plan();
    float lastHeading = headingDeg();
    for (; total < 60 * 10; ++total) {
        cruiseOnKeys(t.kmh);
        if (keys->isDown(SDLK_RIGHT) && headingDeg() > 80.0f) {
            keys->set(SDLK_RIGHT, false);
            held = total;
        }
        frames(1);
        const glm::vec2 p = plan();
        const float turned = glm::radians(std::abs(headingDeg() - lastHeading));
        if (turned > 1e-4f) f.tightest = std::min(f.tightest, glm::length(p - last) / turned);
        last = p;
        lastHeading = headingDeg();
        f.widest = std::max(f.widest, p.y - t.zJunction);
        if (!keys->isDown(SDLK_RIGHT) && p.x > -222.0f) break;
    }
    keys->set(SDLK_UP, false);
    f.heldSeconds = held / 60.0f;
    f.seconds = total / 60.0f;
    f.exitZ = plan().y - t.zJunction;
    record(t, f);

    EXPECT_GT(held, 0) << "the car never came round to face east";
    EXPECT_TRUE(probe.met.empty()) << t.name << ": touched " << probe.met.front();
    EXPECT_NEAR(headingDeg(), 90.0f, 15.0f) << t.name;
    // In the new road, clear of both kerbs (half a car's width inside them).
    EXPECT_GT(f.exitZ, -3.5f + 0.9f) << t.name;
    EXPECT_LT(f.exitZ, 3.5f - 0.9f) << t.name;
    EXPECT_LT(std::abs(car->object().position().y), 0.12f) << t.name << ": on the pavement";
}

// At town speeds a held key is a swerve, not a spin: full lock one way for
// 0.75 s, then the other, on open ground. The car's slide (the angle between
// where it points and where it goes) stays small, and it runs straight again
// once the keys are let go.
TEST_P(scenarioJunctionTurnStability, AHeldKeyAtTownSpeedSwervesWithoutSpinning) {
    const int vehicle = GetParam();
    for (const float kmh : {30.0f, 40.0f, 50.0f}) {
        SCOPED_TRACE(fmt::format("car {} at {} km/h", vehicle, kmh));
        startOnKeys(vehicle);
        if (HasFatalFailure()) return;
        upToSpeed(kmh);
        keys->set(SDLK_UP, false);
        auto& probe = car->object().addComponent<test::ContactProbe>();
        float slide = 0.0f;
        auto watch = [&](int n) {
            for (int i = 0; i < n; ++i) {
                frames(1);
                const glm::vec3 v = car->body()->velocity();
                const glm::vec3 f = car->object().forward();
                const glm::vec2 go(v.x, v.z), point(f.x, f.z);
                if (glm::length(go) < 2.0f) continue;
                const float c = glm::dot(glm::normalize(go), glm::normalize(point));
                slide = std::max(slide, glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f))));
            }
        };
        keys->set(SDLK_RIGHT, true);
        watch(45);
        keys->set(SDLK_RIGHT, false);
        keys->set(SDLK_LEFT, true);
        watch(45);
        keys->set(SDLK_LEFT, false);
        watch(120);
        figure("key_swerves", "| car | km/h | slide degrees |\n|---|---|---|\n",
               fmt::format("car{}_{:.0f}", vehicle, kmh),
               fmt::format("| {} | {:.0f} | {:.1f} |", vehicle, kmh, slide));
        EXPECT_TRUE(probe.met.empty()) << probe.met.front();
        EXPECT_LT(slide, 10.0f);
        EXPECT_LT(yawRate(), 0.1f);
        keys.reset();
        stop();
    }
}

// What the keys do on open ground, as a newcomer meets them: how far a held
// arrow turns the car in a second and how little it carries on once let go,
// what a quarter-second tap does, and the pedals' pull and stop.
TEST_F(scenarioKeyFeel, TheArrowsTurnByTheHeldTimeAndATapNudges) {
    startOnKeys(0);
    if (HasFatalFailure()) return;
    struct Case {
        float kmh, seconds, least, most;  // heading change wanted, degrees
    };
    // A held second turns the car a good part of a corner; a tap turns it
    // visibly, not a jolt.
    for (const Case c : {Case{15, 1.0f, 35, 90}, Case{20, 1.0f, 35, 90}, Case{30, 1.0f, 30, 80},
                         Case{20, 0.25f, 3, 15}, Case{30, 0.25f, 3, 15}}) {
        SCOPED_TRACE(fmt::format("{} s at {} km/h", c.seconds, c.kmh));
        upToSpeed(c.kmh);
        const float before = headingDeg();
        keys->set(SDLK_RIGHT, true);
        for (int i = 0; i < static_cast<int>(std::lround(c.seconds * 60.0f)); ++i) {
            cruiseOnKeys(c.kmh);
            frames(1);
        }
        keys->set(SDLK_RIGHT, false);
        const float atRelease = headingDeg();
        int settle = 0;
        for (; settle < 120 && !(settle > 5 && yawRate() < 0.02f); ++settle) {
            cruiseOnKeys(c.kmh);
            frames(1);
        }
        const float turned = headingDeg() - before, carried = headingDeg() - atRelease;
        feel(fmt::format("turn_{:.0f}_{:.2f}", c.kmh, c.seconds),
               fmt::format("| right arrow {:.2f} s at {:.0f} km/h | {:.1f} degrees, {:.1f} after "
                           "the key came up; settled {:.2f} s after |",
                           c.seconds, c.kmh, turned, carried, settle / 60.0f));
        EXPECT_GE(turned, c.least);
        EXPECT_LE(turned, c.most);
        EXPECT_LT(carried, c.seconds < 0.5f ? 0.6f * turned : 0.15f * turned)
            << "the turn carries on after the key";
        EXPECT_LT(settle, 60) << "the car settles within a second";
        keys->set(SDLK_UP, false);
    }
}

TEST_F(scenarioKeyFeel, ThePedalKeysBuildUpAndAHeldBrakeStopsFirmly) {
    startOnKeys(0);
    if (HasFatalFailure()) return;
    // Held gas from rest: 0 to 50 km/h; a tap of it: a gentle pull.
    place(2150.0f, -190.0f, 0.0f);
    frames(30);
    keys->set(SDLK_UP, true);
    frames(15);
    keys->set(SDLK_UP, false);
    frames(1);
    const float tapped = car->speedKmh();
    frames(60);
    place(2150.0f, -190.0f, 0.0f);
    frames(30);
    keys->set(SDLK_UP, true);
    int toFifty = 0;
    for (; toFifty < 60 * 20 && car->speedKmh() < 50.0f; ++toFifty) frames(1);
    keys->set(SDLK_UP, false);
    feel("gas", fmt::format("| up arrow: a 0.25 s tap from rest | {:.1f} km/h |", tapped));
    feel("gas_held",
           fmt::format("| up arrow held from rest | 0 to 50 km/h in {:.2f} s |", toFifty / 60.0f));
    EXPECT_GT(tapped, 0.5f);
    EXPECT_LT(tapped, 5.0f) << "a tap of the gas is a gentle pull";
    EXPECT_LT(toFifty / 60.0f, 6.0f) << "held, the gas still reaches full power";

    // From 30 km/h: a tap of the brake sheds a few km/h, a held brake stops in a car's few lengths.
    upToSpeed(30.0f);
    keys->set(SDLK_UP, false);
    const float v0 = car->speedKmh();
    keys->set(SDLK_DOWN, true);
    frames(15);
    keys->set(SDLK_DOWN, false);
    frames(1);
    const float shed = v0 - car->speedKmh();
    upToSpeed(30.0f);
    keys->set(SDLK_UP, false);
    const float from = car->speedKmh();
    const glm::vec2 start = plan();
    keys->set(SDLK_DOWN, true);
    int stopping = 0;
    for (; stopping < 60 * 10 && car->speedKmh() > 0.5f; ++stopping) frames(1);
    const float distance = glm::length(plan() - start);
    feel("brake_tap",
           fmt::format("| down arrow: a 0.25 s tap at {:.0f} km/h | {:.1f} km/h shed |", v0, shed));
    feel("brake_held",
           fmt::format("| down arrow held at {:.0f} km/h | stands in {:.1f} m, {:.2f} s |", from,
                       distance, stopping / 60.0f));
    EXPECT_GT(shed, 1.0f);
    EXPECT_LT(shed, 7.0f) << "a tap of the brake is not a jolt";
    EXPECT_GT(distance, 7.0f);
    EXPECT_LT(distance, 13.0f);

    keys->set(SDLK_DOWN, false);
}

// With the automatic gearbox the brake key held at a standstill still
// engages reverse and backs the car away, eased in as the gas is.
TEST_F(scenarioKeyFeel, TheBrakeKeyHeldAtRestReversesWithTheAutomaticGearbox) {
    startOnKeys(0, true);
    if (HasFatalFailure()) return;
    place(2150.0f, -190.0f, 0.0f);
    frames(30);
    keys->set(SDLK_DOWN, true);
    frames(90);
    EXPECT_EQ(car->gear(), -1);
    EXPECT_LT(car->speedKmh(), -1.0f) << "the brake held at rest reverses";
    keys->set(SDLK_DOWN, false);
    keys->set(SDLK_UP, true);
    frames(120);
    EXPECT_EQ(car->gear(), 1) << "the gas held at rest goes forward again";
    EXPECT_GT(car->speedKmh(), 1.0f);
}

// Code holding the controls with a value (the autopilot, scripts) gets what
// it holds at once, as before keys were eased: full gas is full at the first
// step, and a held brake at full force.
TEST_F(scenarioKeyFeel, ControlsHeldByCodeAreNotEased) {
    startOnKeys(0);
    if (HasFatalFailure()) return;
    upToSpeed(30.0f);
    keys->set(SDLK_UP, false);
    car->brakeInput->hold(1.0f);
    frames(1);
    EXPECT_FLOAT_EQ(car->braking(), 1.0f);
    EXPECT_FALSE(car->steeringByHand());
    car->brakeInput->releaseHold();
    keys->set(SDLK_DOWN, true);
    frames(1);
    EXPECT_LT(car->braking(), 0.5f);
    // A hold wins over a key on the same control, and is not eased.
    car->brakeInput->hold(1.0f);
    frames(1);
    EXPECT_FLOAT_EQ(car->braking(), 1.0f);
    car->brakeInput->releaseHold();
    keys->set(SDLK_DOWN, false);
    keys->set(SDLK_RIGHT, true);
    frames(1);
    EXPECT_TRUE(car->steeringByHand());
    keys->set(SDLK_RIGHT, false);
}

INSTANTIATE_TEST_SUITE_P(EveryCar, scenarioJunctionTurnStability, ::testing::Range(0, 7));

// Every junction of level 1 at 15 and 20 km/h with the key down at the edge,
// the level's own turn at 25 and 30 km/h too;
// the key half a metre early and three late at 18 km/h; every other car of
// the catalogue at the level's own turn.
INSTANTIATE_TEST_SUITE_P(
    LevelOne, scenarioJunctionTurn,
    ::testing::Values(Turn{"W1_15", 0.0f, 15.0f}, Turn{"W1_20", 0.0f, 20.0f},
                      Turn{"W2_15", 120.0f, 15.0f}, Turn{"W2_20", 120.0f, 20.0f},
                      Turn{"NW_15", 240.0f, 15.0f}, Turn{"NW_20", 240.0f, 20.0f},
                      Turn{"NW_25", 240.0f, 25.0f}, Turn{"NW_30", 240.0f, 30.0f, 0, 4.0f},
                      Turn{"W1_18_early", 0.0f, 18.0f, 0, 0.5f},
                      Turn{"W1_18_late", 0.0f, 18.0f, 0, -3.0f},
                      Turn{"NW_15_car1", 240.0f, 15.0f, 1}, Turn{"NW_20_car1", 240.0f, 20.0f, 1},
                      Turn{"NW_15_car2", 240.0f, 15.0f, 2}, Turn{"NW_20_car2", 240.0f, 20.0f, 2},
                      Turn{"NW_15_car3", 240.0f, 15.0f, 3}, Turn{"NW_20_car3", 240.0f, 20.0f, 3},
                      Turn{"NW_15_car4", 240.0f, 15.0f, 4}, Turn{"NW_20_car4", 240.0f, 20.0f, 4},
                      Turn{"NW_15_car5", 240.0f, 15.0f, 5}, Turn{"NW_20_car5", 240.0f, 20.0f, 5},
                      Turn{"NW_15_car6", 240.0f, 15.0f, 6}, Turn{"NW_20_car6", 240.0f, 20.0f, 6}),
    [](const ::testing::TestParamInfo<Turn>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rr
