// The car by behaviour: it moves off, stops, reverses by either gearbox,
// steers, holds on the hand brake, sleeps or not, keeps its wheel settings,
// drives the same way twice, and survives its parts going mid-drive.

#include <cmath>
#include <cstring>

#include "CarTestSupport.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/ContentLibrary.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/MobileControls.h"
#include "engine/render/RenderTypes.h"
#include "engine/vehicle/VehicleTypes.h"

namespace rr::test {
namespace {

class CarTest : public CarFixture {
protected:
    void SetUp() override { makeGround(world); }
    TestCar t = makeCar(world);
    float speed() const { return t.car->speedKmh(); }
};

TEST_F(CarTest, AutomaticGoesPast30StopsOnTheBrakeThenReversesWhileItIsHeld) {
    seconds(0.5f);
    t.gas->hold();
    const float toThirty = until([&] { return speed() > 30.0f; }, 5.0f);
    EXPECT_GT(toThirty, 0.5f);
    EXPECT_LT(toThirty, 4.0f);
    Dashboard& dash = world.createObject("Speedo").addComponent<Dashboard>();
    EXPECT_EQ(dash.target(), t.car);  // the player car, found
    EXPECT_EQ(dash.displayedSpeed(), static_cast<int>(std::lround(speed())));

    t.gas->releaseHold();
    t.brake->hold();
    EXPECT_GE(until([&] { return std::abs(speed()) < CarController::kStandstillKmh; }, 5.0f), 0.0f);
    EXPECT_GE(until([&] { return speed() < -5.0f; }, 4.0f), 0.0f);
    EXPECT_EQ(t.car->gear(), -1);
    seconds(12.0f);
    EXPECT_NEAR(speed(), -30.0f, 2.0f);  // the reverse top speed
    EXPECT_EQ(dash.displayedSpeed(), static_cast<int>(std::lround(-speed())));

    // Gas while rolling back brakes; at a standstill it goes forward again.
    t.brake->releaseHold();
    t.gas->hold();
    EXPECT_GE(until([&] { return speed() > 5.0f; }, 6.0f), 0.0f);
    EXPECT_EQ(t.car->gear(), 1);
}

TEST_F(CarTest, SemiAutomaticReversesOnlyAfterTheGearControl) {
    t.car->semiAutomatic = true;
    seconds(0.5f);
    t.brake->hold();
    seconds(3.0f);
    EXPECT_LT(std::abs(speed()), 0.5f);
    EXPECT_EQ(t.car->gear(), 1);
    t.brake->releaseHold();

    t.car->GearReverse();
    t.gas->hold();  // gas drives whichever way the gear says
    EXPECT_GE(until([&] { return speed() < -5.0f; }, 4.0f), 0.0f);
    t.car->ToggleGear();
    EXPECT_EQ(t.car->gear(), 1);
    EXPECT_GE(until([&] { return speed() > 5.0f; }, 6.0f), 0.0f);
}

TEST_F(CarTest, GasWhileKnockedBackwardsBrakesFirstThenDrivesOn) {
    // As after a knock from a traffic car: rolling back fast, gas and lock on.
    seconds(0.5f);
    t.body->setVelocity(t.root->forward() * -11.0f);
    t.gas->hold(0.5f);
    t.right->hold(0.5f);
    EXPECT_GE(until([&] { return std::abs(speed()) < 1.0f; }, 4.0f), 0.0f);
    EXPECT_EQ(t.car->gear(), 1);
    EXPECT_GE(until([&] { return speed() > 20.0f; }, 6.0f), 0.0f);
}

TEST_F(CarTest, ARepointedGasInputDrivesTheCarWithItsValueAsTheThrottle) {
    seconds(0.5f);
    t.gas->hold();
    seconds(2.0f);
    // The parking mode's steering wheel becomes the gas: the old pedal no
    // longer counts, and the wheel gives gas by how far it is turned.
    t.car->gasInput = t.wheel;
    const float before = speed();
    seconds(1.0f);
    EXPECT_LT(speed(), before);
    EXPECT_EQ(t.car->throttle(), 0.0f);
    t.wheel->hold(-0.8f);
    seconds(0.1f);
    EXPECT_FLOAT_EQ(t.car->throttle(), 0.8f);
    const float coasted = speed();
    seconds(2.0f);
    EXPECT_GT(speed(), coasted + 10.0f);
}

TEST_F(CarTest, ControlTypeChoosesButtonsOrTheWheelAndLockShrinksWithSpeed) {
    seconds(0.5f);
    t.right->hold();
    seconds(0.5f);
    EXPECT_NEAR(t.car->steerAngle(), t.car->maxSteerAngle, 1e-3f);  // standing: full lock

    t.car->mobileControlType = static_cast<int32_t>(MobileControlType::SteeringWheel);
    t.wheel->hold(-0.5f);
    seconds(0.5f);
    EXPECT_NEAR(t.car->steerAngle(), -0.5f * t.car->maxSteerAngle,
                1e-3f);  // the button no longer counts

    t.car->mobileControlType = static_cast<int32_t>(MobileControlType::Buttons);
    t.wheel->releaseHold();
    t.right->releaseHold();
    t.gas->hold();
    EXPECT_GE(until([&] { return speed() > 100.0f; }, 15.0f), 0.0f);
    t.right->hold();
    seconds(0.5f);
    EXPECT_GT(t.car->steerAngle(), t.car->highSpeedSteerAngle - 1e-3f);
    EXPECT_LT(t.car->steerAngle(), 6.0f);
    seconds(2.0f);
    const glm::vec3 f = t.root->forward();
    EXPECT_GT(f.x, 0.3f);  // turned right, on its wheels
    EXPECT_GT(t.root->up().y, 0.95f);
}

TEST_F(CarTest, KeysTurnTheSteeringInOverARampAndItComesBackToTheCentreFaster) {
    t.car->steerRampTime = 0.5f;
    t.car->steerReturnTime = 0.25f;
    seconds(0.2f);
    t.right->hold();
    seconds(0.1f);
    EXPECT_NEAR(t.car->steerInput(), 0.2f, 0.04f);  // a fifth of the way, not all at once
    seconds(0.5f);
    EXPECT_FLOAT_EQ(t.car->steerInput(), 1.0f);
    t.right->releaseHold();
    seconds(0.1f);
    EXPECT_NEAR(t.car->steerInput(), 0.6f, 0.04f);  // self-centring at the return rate
    seconds(0.2f);
    EXPECT_FLOAT_EQ(t.car->steerInput(), 0.0f);

    // From full right to left: back through the centre fast, then in again.
    t.right->hold();
    seconds(0.6f);
    t.right->releaseHold();
    t.left->hold();
    seconds(0.25f);
    EXPECT_NEAR(t.car->steerInput(), 0.0f, 0.04f);
    seconds(0.25f);
    EXPECT_NEAR(t.car->steerInput(), -0.5f, 0.08f);
    t.left->releaseHold();

    // A steering wheel is followed as it is turned.
    t.car->mobileControlType = static_cast<int32_t>(MobileControlType::SteeringWheel);
    t.wheel->hold(0.8f);
    seconds(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(t.car->steerInput(), 0.8f);
}

TEST_F(CarTest, TheHandBrakeStopsTheCarAndHoldsItAgainstTheGas) {
    seconds(0.5f);
    t.gas->hold();
    until([&] { return speed() > 40.0f; }, 5.0f);
    t.gas->releaseHold();
    t.handBrake->hold();
    EXPECT_GE(until([&] { return std::abs(speed()) < 1.0f; }, 6.0f), 0.0f);
    t.gas->hold();
    seconds(2.0f);
    EXPECT_LT(std::abs(speed()), 1.0f);
}

TEST_F(CarTest, OnlyACarThatMaySleepSleepsAndTheGasWakesIt) {
    t.car->alwaysAwake = false;
    seconds(6.0f);
    EXPECT_TRUE(t.body->isSleeping());
    t.gas->hold();
    EXPECT_GE(until([&] { return speed() > 5.0f; }, 2.0f), 0.0f);
    t.gas->releaseHold();

    t.car->alwaysAwake = true;
    t.brake->hold();
    t.car->semiAutomatic = true;
    seconds(8.0f);
    EXPECT_FALSE(t.body->isSleeping());
}

TEST_F(CarTest, CamberAndSuspensionReadBackPerWheelAndShowOnTheCar) {
    seconds(1.0f);
    const float front[2] = {-4.0f, 0.1f}, rear[2] = {-2.0f, 0.3f};  // camber, suspension
    for (int i = 0; i < 4; ++i) {
        Wheel& w = *t.car->wheel(i);
        w.camber = i < 2 ? front[0] : rear[0];
        w.suspensionDistance = i < 2 ? front[1] : rear[1];
    }
    t.car->WakeUp();
    t.car->realignWheels();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(t.car->wheel(i)->camber, i < 2 ? -4.0f : -2.0f) << i;
        EXPECT_FLOAT_EQ(t.car->wheel(i)->suspensionDistance, i < 2 ? 0.1f : 0.3f) << i;
    }
    // Negative camber leans each wheel's top toward the car's middle.
    auto lean = [&](int i) { return t.car->wheel(i)->object().child(0)->up().x; };
    EXPECT_NEAR(lean(0), std::sin(glm::radians(4.0f)), 0.01f);
    EXPECT_NEAR(lean(1), -std::sin(glm::radians(4.0f)), 0.01f);
    EXPECT_NEAR(lean(2), std::sin(glm::radians(2.0f)), 0.01f);
    seconds(2.0f);
    // Short springs in front: the nose sits lower than the tail.
    EXPECT_LT(t.root->forward().y, -0.02f);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.car->wheel(i)->grounded()) << i;
    EXPECT_NEAR(lean(3), -std::sin(glm::radians(2.0f)), 0.01f);  // kept while driving frames
}

// Gas, a turn and the brake, in a fresh world: where the car ends up.
glm::vec3 driveOnce(glm::quat& rotation) {
    World w;
    w.createScene("Run");
    PhysicsWorld physics(w);
    makeGround(w);
    TestCar car = makeCar(w);
    car.gas->hold();
    w.frames(120, 0.02f);
    car.right->hold(0.6f);
    w.frames(150, 0.02f);
    car.right->releaseHold();
    car.gas->releaseHold();
    car.brake->hold();
    w.frames(100, 0.02f);
    rotation = car.root->rotation();
    return car.root->position();
}

TEST(CarDeterminism, TheSameInputsGiveTheSamePoseToTheLastBit) {
    glm::quat ra, rb;
    const glm::vec3 a = driveOnce(ra);
    const glm::vec3 b = driveOnce(rb);
    EXPECT_GT(glm::length(a), 20.0f);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a.x << " " << b.x;
    EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0);
}

TEST_F(CarTest, LosingTheBodyAWheelOrThePhysicsMidDriveIsSafe) {
    seconds(0.5f);
    t.gas->hold();
    t.right->hold(0.3f);
    seconds(1.0f);
    world.destroy(&t.car->wheel(1)->object());  // a wheel comes off
    seconds(1.0f);
    EXPECT_TRUE(t.car->hasVehicle());
    EXPECT_EQ(t.car->wheel(1), nullptr);
    world.destroy(t.body);
    seconds(0.5f);
    EXPECT_FALSE(t.car->hasVehicle());
    EXPECT_TRUE(Log::get().contains("CarController on 'Car' needs a Rigidbody on the same object"));
    t.root->addComponent<Rigidbody>().mass = 1200.0f;
    seconds(0.5f);
    EXPECT_TRUE(t.car->hasVehicle());

    TestCar other = makeCar(world, {10, 0, 0}, "Other");
    other.gas->hold();
    seconds(0.5f);
    physics.reset();  // vehicles let go of their bodies first
    EXPECT_FALSE(other.car->hasVehicle());
    seconds(0.5f);
    EXPECT_EQ(other.car->speedKmh(), 0.0f);
    world.destroy(other.root);
    world.destroy(t.root);
    seconds(0.1f);
}

// The content's cars, cooked from the catalogue, are driven to their top
// speeds in tests/game/menu/CarCatalogueTest.cpp.

TEST_F(CarTest, OnScreenControlsFollowTheCarsControlTypeAndShiftItsGear) {
    SceneObject& panel = world.createObject("Controls");
    SceneObject& arrows = world.createObject("Arrows", &panel);
    SceneObject& wheel = world.createObject("Wheel", &panel);
    auto& controls = panel.addComponent<MobileControls>();
    controls.buttons = {&arrows};
    controls.wheel = {&wheel};
    auto& label = world.createObject("Speed", &panel).addComponent<Text>();
    auto& dash = panel.addComponent<Dashboard>();
    dash.speedText = &label;

    steps(1);
    EXPECT_TRUE(arrows.activeSelf());
    EXPECT_FALSE(wheel.activeSelf());
    t.car->mobileControlType = static_cast<int32_t>(MobileControlType::SteeringWheel);
    steps(1);
    EXPECT_FALSE(arrows.activeSelf());
    EXPECT_TRUE(wheel.activeSelf());

    // The gear buttons reach the spawned car without naming it.
    t.car->semiAutomatic = true;
    controls.GearReverse();
    EXPECT_EQ(t.car->gear(), -1);
    controls.ToggleGear();
    EXPECT_EQ(t.car->gear(), 1);

    t.gas->hold();
    seconds(3.0f);
    EXPECT_GT(dash.displayedSpeed(), 10);
    EXPECT_EQ(label.text, std::to_string(dash.displayedSpeed()));
}

}  // namespace
}  // namespace rr::test
