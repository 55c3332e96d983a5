// The moving props of the parking levels on the hand-made levels: bay lines,
// the boom gate, the rising barrier, the lift with its stripes and the
// turntable; and the player car's lift zones.

#include <gtest/gtest.h>

#include "ParkingFixture.h"
#include "engine/core/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/UiSystem.h"
#include "game/parking/ElevatorController.h"
#include "game/parking/IconData.h"
#include "game/parking/ParkingArea.h"
#include "game/parking/ParkingGate.h"
#include "game/parking/PropMotion.h"
#include "game/parking/RotatePlatform.h"
#include "game/parking/StoppingBarrier.h"

namespace rr {
namespace {

// Runs the moving props of the parking levels through game frames and checks position, colour and
// timing as game time passes. A test loads its scene with startScene, takes the prop from a named
// object, then moves time on with advance, or with until when the end of a motion is what counts.
// Gate and barrier tests call pm().skipTut() first, since the gate stands still before it.
// Expected durations are distance over speed, and waits are checked just before and just after
// they run out.
class ParkingPropsTest : public test::ParkingFixture {
protected:
    // Runs frames until `done` holds, for at most `seconds`; the game time it took.
    template <class F>
    double until(F done, float seconds) {
        // The condition is tested before each frame, so one that already holds costs no frame and
        // returns 0. Running out of time only records a failure, and the caller carries on with
        // the full time as its result.
        const double from = world().time().time;
        for (int i = 0; i < static_cast<int>(seconds / kStep) && !done(); ++i) game().runFrames(1);
        EXPECT_TRUE(done()) << "not within " << seconds << " s";
        return world().time().time - from;
    }
    float boomAngle(ParkingGate& g) { return g.pole->eulerAngles().z; }
};

TEST_F(ParkingPropsTest, BayLinesLightOneAfterAnotherAndAllComeBackAtOnce) {
    startScene(2, 1);
    auto& bay = *obj("Bay").getComponent<ParkingArea>();
    // The bay goes off before its lines are cleared, so that switching it on again starts the
    // sequence with no line lit.
    bay.object().setActive(false);
    for (const auto& line : bay.parkingLines) line->setActive(false);
    bay.object().setActive(true);
    auto lit = [&] {
        int n = 0;
        for (const auto& line : bay.parkingLines) n += line->activeSelf() ? 1 : 0;
        return n;
    };
    // No frame has run yet: activation itself lights the first line.
    EXPECT_EQ(lit(), 1);
    // The checks fall at 0.05, 0.15 and 0.25 s, between the moments when lines light, so a frame
    // more or less does not change the count.
    advance(0.05f);
    EXPECT_EQ(lit(), 1);
    advance(0.1f);
    EXPECT_EQ(lit(), 2);
    advance(0.1f);
    EXPECT_EQ(lit(), 3);
    // Switched off half way, it comes back whole.
    for (const auto& line : bay.parkingLines) line->setActive(false);
    // Switching off relights the lines cleared just above, which is why all three count although
    // the bay itself is inactive.
    bay.object().setActive(false);
    EXPECT_EQ(lit(), 3);
}

TEST_F(ParkingPropsTest, TheGateOpensWaitsWithItsCountdownClosesWaitsAndOpensAgain) {
    startScene(2, 1);
    auto& gate = *obj("Gate").getComponent<ParkingGate>();
    advance(2.0f);
    EXPECT_FLOAT_EQ(boomAngle(gate), 0.0f) << "held while the fly-over runs";
    pm().skipTut();
    // 80 degrees at 60 a second.
    const double opening = until([&] { return gate.isUp() && !gate.moving(); }, 3.0f);
    EXPECT_NEAR(opening, 80.0 / 60.0, 0.05);
    EXPECT_TRUE(props::arrivedAngle(boomAngle(gate), 80.0f));
    EXPECT_TRUE(gate.stopwatch->activeSelf());
    // 3.9 s and then 4.1 s in total lie on either side of the 4 s wait.
    advance(3.9f);
    EXPECT_TRUE(gate.stopwatch->activeSelf()) << "open for upTime 4 s";
    advance(0.2f);
    EXPECT_FALSE(gate.stopwatch->activeSelf());
    // Closing has already begun somewhere inside the 0.2 s step above, before this measurement
    // starts, hence the wider tolerance than for opening.
    const double closing = until([&] { return !gate.isUp() && !gate.moving(); }, 3.0f);
    EXPECT_NEAR(closing, 80.0 / 60.0, 0.1);
    // 2.8 s and then 3.2 s lie on either side of the 3 s wait.
    advance(2.8f);
    EXPECT_FALSE(gate.moving()) << "closed for downTime 3 s";
    advance(0.4f);
    EXPECT_TRUE(gate.moving());

    // Paused, it holds.
    pm().Pause();
    // The gate was just seen moving, so an unchanged angle after 30 frames shows that the pause
    // stops it in mid-turn.
    const float angle = boomAngle(gate);
    game().runFrames(30);
    EXPECT_FLOAT_EQ(boomAngle(gate), angle);
    pm().Resume();
}

TEST_F(ParkingPropsTest, AHitGateHidesItsCountdownAtOnceAndStaysOpenForGood) {
    startScene(2, 1);
    auto& gate = *obj("Gate").getComponent<ParkingGate>();
    pm().skipTut();
    until([&] { return gate.isUp() && !gate.moving(); }, 3.0f);
    ASSERT_TRUE(gate.stopwatch->activeSelf());
    // The hit comes during the open wait, so the countdown must go before any further frame runs.
    gate.FinalCollided();
    EXPECT_FALSE(gate.stopwatch->activeSelf());
    // The wait runs out; then it turns to open (it is there) and stops for good.
    advance(5.0f);
    EXPECT_FALSE(gate.moving());
    // A gate still cycling would need 4 + 1.33 + 3 + 1.33 = 9.67 s a round. 15 s after opening it
    // would be 5.33 s into its second round and about shut, so an angle of 80 shows that it has
    // stopped.
    advance(10.0f);
    EXPECT_TRUE(props::arrivedAngle(boomAngle(gate), 80.0f));
    EXPECT_FALSE(gate.stopwatch->activeSelf());
}

TEST_F(ParkingPropsTest, TheBarrierLowersWaitsWithItsCountdownRisesWaitsAndLowersForGoodWhenHit) {
    startScene(2, 1);
    auto& barrier = *obj("Barrier").getComponent<StoppingBarrier>();
    pm().skipTut();
    // 0.75 m at 1.2 m/s.
    const double lowering = until([&] { return !barrier.isUp() && !barrier.moving(); }, 2.0f);
    EXPECT_NEAR(lowering, 0.75 / 1.2, 0.05);
    EXPECT_TRUE(props::arrived(barrier.mainObj->position(), barrier.lowerPoint->position()));
    EXPECT_TRUE(barrier.stopwatch->activeSelf());
    advance(3.9f);
    EXPECT_TRUE(barrier.stopwatch->activeSelf()) << "down for downTime 4 s";
    advance(0.2f);
    EXPECT_FALSE(barrier.stopwatch->activeSelf());
    until([&] { return barrier.isUp() && !barrier.moving(); }, 2.0f);
    EXPECT_TRUE(props::arrived(barrier.mainObj->position(), barrier.upperPoint->position()));
    EXPECT_FALSE(barrier.stopwatch->activeSelf()) << "no countdown while it is up";

    // This hit comes while the barrier is up. The 5 s must cover the wait at the top and the 0.625
    // s descent that follows it.
    barrier.FinalCollided();
    advance(5.0f);
    EXPECT_TRUE(props::arrived(barrier.mainObj->position(), barrier.lowerPoint->position()));
    EXPECT_FALSE(barrier.lowerPoint->activeSelf()) << "the lower marker goes";
    EXPECT_FALSE(barrier.moving());
    // Ten more seconds would show a barrier that went back to cycling instead of staying down.
    advance(10.0f);
    EXPECT_TRUE(props::arrived(barrier.mainObj->position(), obj("Barrier/Down").position()));
}

TEST_F(ParkingPropsTest, ABarrierWithoutItsCountdownNeverShowsIt) {
    startScene(2, 1);
    auto& barrier = *obj("Barrier").getComponent<StoppingBarrier>();
    // Cleared before the barrier is released, so that the first lowering already obeys it.
    barrier.activeStopwatch = false;
    pm().skipTut();
    // The check follows each of the 720 frames, so a countdown shown for a single frame is caught
    // too. ASSERT ends the test at the first one.
    for (int i = 0; i < 60 * 12; ++i) {
        game().runFrames(1);
        ASSERT_FALSE(barrier.stopwatch->activeSelf());
    }
}

TEST_F(ParkingPropsTest, TheLiftCarriesTheFrozenCarToItsOtherStopAndThenWaits) {
    startScene(2, 2);
    auto& lift = *obj("Lift").getComponent<ElevatorController>();
    SceneObject& top = obj("LiftStops/Top");
    SceneObject& bottom = obj("LiftStops/Bottom");
    // The car stays at its spawn point, clear of the platform zone, so only
    // the test calls the lift.
    const Color idle = lift.stripes[1]->material().color();

    lift.SetPlatform(carObject());
    EXPECT_TRUE(lift.called);
    EXPECT_TRUE(logged({"Called"}));
    // The car becomes a child of the lift and moves along with it, while the frozen axes keep
    // physics from shifting it.
    EXPECT_EQ(carObject().parent(), &lift.object());
    auto* body = carObject().getComponent<Rigidbody>();
    EXPECT_TRUE(body->freezePositionY && body->freezeRotationX && body->freezePositionX);
    for (const auto& s : lift.stripes) {
        EXPECT_EQ(s->material().color(), (Color{1, 0, 0, 1}));
        EXPECT_FALSE(s->object().getComponent<textureMoving>()->enabled());
    }
    // The offset from the lift is kept to work out where the car must end: the top stop plus this
    // offset. The sum holds only for a lift that is neither rotated nor scaled.
    const glm::vec3 carOnLift = carObject().localPosition();
    // 4 m at 1.5 m/s.
    const double trip = until([&] { return !lift.start_; }, 5.0f);
    EXPECT_NEAR(trip, 4.0 / 1.5, 0.05);
    EXPECT_TRUE(props::arrived(lift.object().position(), top.position()));
    EXPECT_TRUE(lift.final);
    EXPECT_EQ(carObject().parent(), nullptr);
    EXPECT_FALSE(body->freezePositionY);
    EXPECT_NEAR(glm::distance(carObject().position(), top.position() + carOnLift), 0.0f, 0.05f)
        << "carried with the lift, not left behind";
    for (const auto& s : lift.stripes) {
        EXPECT_EQ(s->material().color(), idle);
        EXPECT_TRUE(s->object().getComponent<textureMoving>()->enabled());
    }

    // Busy for waitingTime (3 s) after a trip: a call then is ignored.
    advance(2.8f);
    lift.SetPlatform(carObject());
    EXPECT_FALSE(lift.start_);
    // 2.8 + 0.3 = 3.1 s, just past the wait, so the lift takes calls again.
    advance(0.3f);
    EXPECT_FALSE(lift.called);
    lift.SetPlatform(carObject());
    EXPECT_TRUE(lift.start_);
    until([&] { return !lift.start_; }, 5.0f);
    EXPECT_TRUE(props::arrived(lift.object().position(), bottom.position()));

    // A trip that ends with no car on it lets the lift go on.
    lift.called = false;
    lift.SetPlatform(carObject());
    // The car is destroyed in mid-trip. The lift must still arrive and clear start_, leaving only
    // a warning.
    world().destroy(&carObject());
    until([&] { return !lift.start_; }, 5.0f);
    EXPECT_TRUE(logged({"no car on it"}, LogLevel::Warning));
}

TEST_F(ParkingPropsTest, TheCarCallsTheLiftOnlyWhenFullyOnItsPlatform) {
    startScene(2, 2);
    auto& lift = *obj("Lift").getComponent<ElevatorController>();
    Collider& platform = *obj("Lift/ElevatorTrigger").getComponent<Collider>();
    Collider& doorway = *obj("Lift/ElevatorSideColliders").getComponent<Collider>();
    ParkingPlayerScript& p = player();
    // The trigger callbacks are called by hand, so the order of entering and leaving is exact and
    // does not depend on driving the car.
    p.onTriggerEnter(doorway);
    p.onTriggerEnter(platform);
    p.onTriggerStay(platform);
    p.onTriggerStay(doorway);
    EXPECT_FALSE(lift.called) << "its rear is still in the doorway";
    EXPECT_FALSE(p.startElevate());
    // Leaving the doorway while still on the platform is what allows the call; the lift is checked
    // after the next stay on the platform.
    p.onTriggerExit(doorway);
    EXPECT_TRUE(p.startElevate());
    p.onTriggerStay(platform);
    EXPECT_TRUE(lift.called);
    EXPECT_EQ(lift.carried(), &carObject());
    p.onTriggerExit(platform);
    EXPECT_TRUE(p.triggingColliders.empty());
}

TEST_F(ParkingPropsTest, TheStripesScrollWithGameTimeUntilToggled) {
    startScene(2, 2);
    SceneObject& stripe = obj("Lift/StripeLeft");
    auto& scroll = *stripe.getComponent<textureMoving>();
    advance(1.0f);
    // The offset follows the world's total time, not the time since this advance, so the clock is
    // read instead of assuming 1 s.
    const float t = static_cast<float>(world().time().time);
    const glm::vec2 offset =
        stripe.getComponent<MeshRenderer>()->material().textureOffset("_MainTex");
    EXPECT_NEAR(offset.y, t * scroll.verticalScrollSpeed,
                0.02f * scroll.verticalScrollSpeed + 1e-4f);
    EXPECT_FLOAT_EQ(offset.x, t * scroll.horizontalScrollSpeed);
    scroll.DoActivateTrigger();
    advance(0.5f);
    EXPECT_EQ(stripe.getComponent<MeshRenderer>()->material().textureOffset("_MainTex"), offset);
}

TEST_F(ParkingPropsTest, TheTurntableTurnsWhileDraggedAndSwingsBackOnRelease) {
    startScene(2, 2);
    auto& table = *obj("Turntable").getComponent<RotatePlatform>();
    EXPECT_FLOAT_EQ(table.xSpeed, 45.0f);
    UiSystem& ui = game().ui();
    table.Click1();
    ui.pointerDown(900, 1000);
    for (int i = 0; i < 20; ++i) {
        // Twenty steps of 30 pixels, one a frame, take the pointer from 900 to 1500, where it is
        // released.
        ui.pointerMove(900 + 30 * (i + 1), 1000);
        game().runFrames(1);
    }
    ui.pointerUp(1500, 1000);
    // The target holds the rest rotation, so the angle between the two is how far the table has
    // turned.
    const float turned = props::angleBetween(table.platform->rotation(), table.target->rotation());
    EXPECT_GT(turned, 5.0f);
    // A drag to the right turns it about its up axis the other way.
    EXPECT_LT(props::deltaAngle(0.0f, table.platform->localEulerAngles().y), 0.0f);

    // The expected time comes from the angle actually turned, so the check does not depend on how
    // far the drag took the table.
    table.click2();
    const double back = until([&] { return !table.swingingBack(); }, 20.0f);
    EXPECT_NEAR(back, turned / RotatePlatform::kReturnDegreesPerSecond, 0.1);
    EXPECT_LE(props::angleBetween(table.platform->rotation(), table.target->rotation()), 0.02f);
}

TEST_F(ParkingPropsTest, AHitObstacleBlinksRedForPointSixSecondsThenItsOwnColour) {
    startScene(2, 1);
    pm().skipTut();
    SceneObject& cone = obj("Place/ConeL0");
    const Color own = cone.getComponent<MeshRenderer>()->material().color();
    hit("Place/ConeL0");
    const Color red{1, 0, 0, 1};
    auto colour = [&] { return cone.getComponent<MeshRenderer>()->material().color(); };
    EXPECT_EQ(colour(), red);
    // Looks at 0, 0.55, 0.65 and 1.25 s give red, red, own, red: the colour changes at about 0.6 s
    // and again by 1.25 s.
    advance(0.55f);
    EXPECT_EQ(colour(), red);
    advance(0.1f);
    EXPECT_EQ(colour(), own);
    advance(0.6f);
    EXPECT_EQ(colour(), red);
}

}  // namespace
}  // namespace rr
