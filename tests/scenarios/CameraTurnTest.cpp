// The chase camera through level 1's right-angle turns, taken as a new player
// takes them: the right key held from the junction's edge until the car faces
// the new road, at a steady town speed. Every frame the bearing the camera
// looks along is compared with the car's heading: through the turn it stays
// close behind the car, it is back in line soon after, and on the straights
// before and after it runs steady, without frame-to-frame jumps.

#include <gtest/gtest.h>

#include "PlayerCarFixture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/camera/FollowCamera.h"

namespace rr {
namespace {

// A right turn from the north-bound lane of the west road into a road going
// east, the junction at (-240, zJunction).
struct Turn {
    const char* name;
    float zJunction;
    float kmh;
    float early = 0.0f;  // m before the junction's edge the key goes down
};

float wrap180(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d - 180.0f;
}

float bearingDeg(const glm::vec3& f) { return glm::degrees(std::atan2(f.x, f.z)); }

class CameraWatch : public test::PlayerCarFixture {
protected:
    FollowCamera* camera() {
        SceneObject* cam = world().find("gameCam");
        return cam ? cam->getComponent<FollowCamera>() : nullptr;
    }
    // Degrees the camera looks to the left (-) or right (+) of the car's heading.
    float lag() {
        return wrap180(bearingDeg(camera()->object().forward()) - headingDeg());
    }
};

class scenarioCameraTurn : public CameraWatch, public ::testing::WithParamInterface<Turn> {};
class scenarioCameraReverse : public CameraWatch {};

struct Watch {
    float worstLag = 0.0f;   // degrees, the most the view was off the car's heading in the turn
    float worstJump = 0.0f;  // degrees, the largest frame-to-frame swing of the view on a straight
    float worstDip = 0.0f;   // degrees, the same for the view's pitch on a straight
    int backInLine = -1;     // frames from the key's release to the view within 3 degrees for good
};

TEST_P(scenarioCameraTurn, TheViewStaysBehindTheCarThroughATurnAndRunsSteadyOnTheStraights) {
    const Turn t = GetParam();
    startDriving(0, "levels/DrivingTest1");
    if (HasFatalFailure()) return;
    ASSERT_NE(camera(), nullptr);
    // On the west road 70 m before the junction, in the right-hand lane.
    place(-238.25f, t.zJunction - 70.0f, 0.0f);
    camera()->snap();

    Watch w;
    float lastView = bearingDeg(camera()->object().forward());
    float lastPitch = camera()->object().forward().y;
    // One frame: the view's swing and dip since the last, counted on a straight.
    auto step = [&](bool straight) {
        frames(1);
        const glm::vec3 f = camera()->object().forward();
        const float view = bearingDeg(f);
        if (straight) {
            w.worstJump = std::max(w.worstJump, std::abs(wrap180(view - lastView)));
            w.worstDip = std::max(w.worstDip, glm::degrees(std::abs(std::asin(f.y) -
                                                                    std::asin(lastPitch))));
        }
        lastView = view;
        lastPitch = f.y;
    };

    // Up to speed first, then the straight run in to the junction is watched.
    const float nose = 2.2f;  // m from the car's origin to its front bumper
    int i = 0;
    for (; i < 60 * 30 && car->speedKmh() < t.kmh - 1.0f; ++i) {
        cruise(t.kmh);
        step(false);
    }
    ASSERT_LT(plan().y + nose, t.zJunction - 3.5f - t.early - 15.0f)
        << "the car was not up to speed well before the junction";
    for (int settle = 0; settle < 30; ++settle, ++i) {
        cruise(t.kmh);
        step(false);
    }
    for (; i < 60 * 40 && plan().y + nose < t.zJunction - 3.5f - t.early; ++i) {
        cruise(t.kmh);
        step(true);
    }
    EXPECT_LT(std::abs(lag()), 2.0f) << "off line on the straight before the turn";

    PressControl* right = car->steerRightInput.get();
    right->hold(1.0f);
    int held = 0;
    for (int n = 0; n < 60 * 10 && right->isHeld(); ++n) {
        cruise(t.kmh);
        step(false);
        w.worstLag = std::max(w.worstLag, std::abs(lag()));
        if (headingDeg() > 80.0f) {
            right->releaseHold();
            held = n;
        }
    }
    ASSERT_GT(held, 0) << "the car never came round to face east: heading " << headingDeg()
                       << " at " << plan().x << ", " << plan().y;
    // The car straightens up and the view comes back in line; once the car
    // runs straight again, the view runs steady.
    auto inLine = [&](int n) {
        w.worstLag = std::max(w.worstLag, std::abs(lag()));
        if (std::abs(lag()) > 3.0f)
            w.backInLine = -1;
        else if (w.backInLine < 0)
            w.backInLine = n;
    };
    int n = 0, steady = 0;
    for (; n < 120 && steady < 10; ++n) {
        const float before = headingDeg();
        cruise(t.kmh);
        step(false);
        steady = std::abs(wrap180(headingDeg() - before)) < 0.05f ? steady + 1 : 0;
        inLine(n + 1);
    }
    EXPECT_EQ(steady, 10) << "the car did not run straight again after the turn";
    for (int k = 0; k < 60; ++k, ++n) {
        cruise(t.kmh);
        step(true);
        inLine(n + 1);
    }
    car->gasInput->releaseHold();

    fmt::print("{}: entry {:.0f} km/h, key held {:.2f} s; the view at most {:.1f} deg off the "
               "car's heading, back in line {:.2f} s after the key; on the straights at most "
               "{:.2f} deg of swing and {:.2f} deg of dip a frame\n",
               t.name, t.kmh, held / 60.0f, w.worstLag, w.backInLine / 60.0f, w.worstJump,
               w.worstDip);
    EXPECT_LT(w.worstLag, 10.0f) << t.name;
    EXPECT_GE(w.backInLine, 0) << t.name << ": never back in line";
    EXPECT_LT(w.backInLine, 30) << t.name << ": back in line only after half a second";
    EXPECT_LT(w.worstJump, 0.5f) << t.name;
    EXPECT_LT(w.worstDip, 0.5f) << t.name;
}

// Backing round with the wheel held over, on open ground: the view stays
// behind the car's nose-to-tail line and swings hardly faster than the car
// turns, never round to face the car's front.
TEST_F(scenarioCameraReverse, BackingRoundWithTheWheelOverTheViewStaysBehindTheCar) {
    startDriving(0, "levels/DrivingTest1");
    if (HasFatalFailure()) return;
    ASSERT_NE(camera(), nullptr);
    place(2150.0f, -190.0f, 0.0f);  // east of the test track
    camera()->snap();
    car->GearReverse();
    car->steerRightInput->hold(1.0f);
    float worstLag = 0.0f, worstSwing = 0.0f, turned = 0.0f;
    float lastView = bearingDeg(camera()->object().forward()), lastHeading = headingDeg();
    for (int i = 0; i < 60 * 6; ++i) {
        if (std::abs(car->speedKmh()) < 11.5f)
            car->gasInput->hold(1.0f);
        else if (std::abs(car->speedKmh()) > 12.5f)
            car->gasInput->releaseHold();
        frames(1);
        const float view = bearingDeg(camera()->object().forward());
        const float carTurn = std::abs(wrap180(headingDeg() - lastHeading));
        turned += carTurn;
        worstLag = std::max(worstLag, std::abs(lag()));
        worstSwing = std::max(worstSwing, std::abs(wrap180(view - lastView)));
        lastView = view;
        lastHeading = headingDeg();
    }
    car->steerRightInput->releaseHold();
    car->gasInput->releaseHold();
    fmt::print("reversing at {:.0f} km/h, the car turned {:.0f} deg in 6 s; the view at most "
               "{:.1f} deg off its heading\n",
               std::abs(car->speedKmh()), turned, worstLag);
    EXPECT_GT(turned, 90.0f) << "the car hardly turned";
    EXPECT_LT(worstLag, 15.0f);
    // The car's pose moves at physics steps, not every frame: against its mean turn.
    EXPECT_LT(worstSwing, 1.5f * turned / (60 * 6)) << "the view swung faster than the car turned";
}

INSTANTIATE_TEST_SUITE_P(
    LevelOne, scenarioCameraTurn,
    ::testing::Values(Turn{"NW_20", 240.0f, 20.0f}, Turn{"NW_30", 240.0f, 30.0f, 3.0f},
                      Turn{"W1_20", 0.0f, 20.0f}, Turn{"W2_30", 120.0f, 30.0f, 6.0f}),
    [](const ::testing::TestParamInfo<Turn>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rr
