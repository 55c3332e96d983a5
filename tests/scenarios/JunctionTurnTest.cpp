// Level 1's junctions turned the way a new player turns them: the right key
// held down from the junction's edge until the car faces the new road, at
// town speed, with the gas kept as a player keeps it. Each turn must end in
// the new road's lanes without touching a kerb, a building or a prop. The
// figures of every turn go to <build>/junction_turns.md.

#include <gtest/gtest.h>

#include "PlayerCarFixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


namespace rr {
namespace {

namespace fs = std::filesystem;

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

class scenarioJunctionTurn : public test::PlayerCarFixture,
                             public ::testing::WithParamInterface<Turn> {};

class scenarioJunctionTurnStability : public test::PlayerCarFixture,
                                      public ::testing::WithParamInterface<int> {};

void record(const Turn& t, const Figures& f) {
    const fs::path dir = fs::path(RR_BUILD_DIR) / "junction_turns";
    fs::create_directories(dir);
    {
        std::ofstream out(dir / (std::string(t.name) + ".row"));
        out << fmt::format("| {} | {:.0f} | {:.1f} | {:.1f} | {:.1f} | {:+.1f} | {:.1f} |\n", t.name,
                           f.entryKmh, f.heldSeconds, f.seconds, f.tightest, f.exitZ, f.widest);
    }
    std::vector<fs::path> rows;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".row") rows.push_back(e.path());
    std::sort(rows.begin(), rows.end());
    const fs::path temp = dir / (std::string(t.name) + ".tmp");
    {
        std::ofstream out(temp);
        out << "| junction | km/h | key held s | turn s | tightest radius m | lane (m from "
               "centre line, - right) | widest m |\n|---|---|---|---|---|---|---|\n";
        for (const fs::path& r : rows) {
            std::ifstream in(r);
            out << in.rdbuf();
        }
    }
    fs::rename(temp, fs::path(RR_BUILD_DIR) / "junction_turns.md");
}

TEST_P(scenarioJunctionTurn, HoldingTheKeyFromTheJunctionsEdgeTurnsCleanlyIntoTheRoad) {
    const Turn t = GetParam();
    startDriving(t.vehicle, "levels/DrivingTest1");
    if (HasFatalFailure()) return;
    // On the west road 60 m before the junction, in the right-hand lane.
    place(-238.25f, t.zJunction - 60.0f, 0.0f);
    auto& probe = car->object().addComponent<test::ContactProbe>();

    // Up to speed; the key goes down as the front bumper meets the junction.
    const float nose = 2.2f;  // m from the car's origin to its front bumper
    const float early = t.early;
    for (int i = 0; i < 60 * 30 && plan().y + nose < t.zJunction - 3.5f - early; ++i) {
        cruise(t.kmh);
        frames(1);
    }
    ASSERT_LT(plan().y + nose, t.zJunction - 2.5f - early) << "the car did not reach the junction";
    Figures f;
    f.entryKmh = car->speedKmh();
    PressControl* right = car->steerRightInput.get();
    right->hold(1.0f);
    int held = 0, total = 0;
    glm::vec2 last = plan();
    float lastHeading = headingDeg();
    for (; total < 60 * 10; ++total) {
        cruise(t.kmh);
        if (right->isHeld() && headingDeg() > 80.0f) {
            right->releaseHold();
            held = total;
        }
        frames(1);
        const glm::vec2 p = plan();
        const float turned = glm::radians(std::abs(headingDeg() - lastHeading));
        if (turned > 1e-4f) f.tightest = std::min(f.tightest, glm::length(p - last) / turned);
        last = p;
        lastHeading = headingDeg();
        f.widest = std::max(f.widest, p.y - t.zJunction);
        if (!right->isHeld() && p.x > -222.0f) break;
    }
    car->gasInput->releaseHold();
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
            startDriving(vehicle, "levels/DrivingTest1");
            if (HasFatalFailure()) return;
            place(2150.0f, -190.0f, 0.0f);  // east of the test track
            for (int i = 0; i < 60 * 20 && car->speedKmh() < kmh; ++i) {
                cruise(kmh);
                frames(1);
            }
            car->gasInput->releaseHold();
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
            car->steerRightInput->hold(1.0f);
            watch(45);
            car->steerRightInput->releaseHold();
            car->steerLeftInput->hold(1.0f);
            watch(45);
            car->steerLeftInput->releaseHold();
            watch(120);
            EXPECT_TRUE(probe.met.empty()) << probe.met.front();
            EXPECT_LT(slide, 10.0f);
            EXPECT_LT(std::abs(car->body()->angularVelocity().y), 0.1f);
            stop();
        }
}

INSTANTIATE_TEST_SUITE_P(EveryCar, scenarioJunctionTurnStability, ::testing::Range(0, 7));

// Every junction of level 1 at 15 and 20 km/h with the key down at the edge;
// the key half a metre early and three late at 18 km/h; every other car of
// the catalogue at the level's own turn.
INSTANTIATE_TEST_SUITE_P(
    LevelOne, scenarioJunctionTurn,
    ::testing::Values(Turn{"W1_15", 0.0f, 15.0f}, Turn{"W1_20", 0.0f, 20.0f},
                      Turn{"W2_15", 120.0f, 15.0f}, Turn{"W2_20", 120.0f, 20.0f},
                      Turn{"NW_15", 240.0f, 15.0f}, Turn{"NW_20", 240.0f, 20.0f},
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
