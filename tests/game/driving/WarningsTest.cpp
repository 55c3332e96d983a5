// The timed warnings: speeding in a 30 zone, driving in a bicycle or bus
// lane, standing in a no-parking zone, and the warning panel they share. The
// car really drives or stands in the zones; times are game seconds from the
// moment the zone was put around the car.

#include <gtest/gtest.h>

#include <vector>

#include "PlayerScriptSupport.h"

namespace rr {
namespace {

class WarningsTest : public test::PlayerZoneFixture {
protected:
    static constexpr double kTolerance = 0.1;

    void SetUp() override {
        PlayerZoneFixture::SetUp();
        startLevel();
        t0_ = world().time().time;
    }

    // A zone along the car's way, from 5 m behind it to `length` - 5 m ahead.
    BoxCollider& zoneAlong(const std::string& name, float length = 300.0f) {
        const glm::vec3 centre =
            carObject().position() + carObject().forward() * (length / 2.0f - 5.0f);
        BoxCollider& z = zoneAt(name, centre, {10.0f, 10.0f, length});
        z.object().setRotation(carObject().rotation());
        return z;
    }

    double now() { return world().time().time - t0_; }
    // Runs frames until `t` (from the start), noting each change of the level score.
    void runUntil(double t) {
        while (now() < t) frame();
    }
    void frame() {
        const int before = score();
        world().frame(kStep);
        if (score() != before) changes_.push_back({now(), score() - before});
    }
    std::vector<double> chargeTimes(int rule) const {
        std::vector<double> out;
        for (const auto& c : changes_)
            if (c.delta == -rulePenalty(rule)) out.push_back(c.at);
        return out;
    }
    int total() const {
        int sum = 0;
        for (const auto& c : changes_) sum += c.delta;
        return sum;
    }

    bool panelOn() { return gm().WarningPanel->activeSelf(); }
    bool textOn(Ref<SceneObject> WarningPanelScript::*text) {
        return (player().wps.get()->*text)->activeSelf();
    }

    struct Change {
        double at;
        int delta;
    };
    std::vector<Change> changes_;
    double t0_ = 0.0;
};

// ---- speed zone ----

TEST_F(WarningsTest, StayingAt40IsChargedEveryThreeSecondsTheFirstTimeAtThree) {
    BoxCollider& z = zoneAlong("30kmhZone");
    cruise(40.0f);
    runUntil(0.5);
    EXPECT_TRUE(panelOn());
    EXPECT_TRUE(textOn(&WarningPanelScript::reduceSpeedTxt));
    runUntil(10.0);
    const std::vector<double> charges = chargeTimes(16);
    ASSERT_EQ(charges.size(), 3u) << "charged at " << testing::PrintToString(charges);
    EXPECT_NEAR(charges[0], 3.0, kTolerance);
    EXPECT_NEAR(charges[1] - charges[0], 3.0, kTolerance);
    EXPECT_NEAR(charges[2] - charges[1], 3.0, kTolerance);
    EXPECT_EQ(total(), -3 * rulePenalty(16));

    // Charged inside, so leaving earns nothing and the next zone starts clean.
    cruise(20.0f);
    runUntil(13.5);  // the last warning closes without a charge
    moveAway(z);
    runUntil(14.0);
    EXPECT_EQ(total(), -3 * rulePenalty(16));
    EXPECT_TRUE(player().speedLimitFollowed);
    EXPECT_FALSE(player().speedZone);
}

TEST_F(WarningsTest, SlowingDownWithinTwoSecondsEndsTheWarningWithoutACharge) {
    BoxCollider& z = zoneAlong("30kmhZone");
    cruise(35.0f);
    runUntil(1.5);
    EXPECT_TRUE(panelOn());
    cruise(25.0f);
    runUntil(2.0 + kTolerance);  // the check at 2 seconds finds the car slow
    EXPECT_FALSE(panelOn());
    EXPECT_FALSE(textOn(&WarningPanelScript::reduceSpeedTxt));
    runUntil(6.0);
    EXPECT_TRUE(chargeTimes(16).empty());
    EXPECT_FALSE(panelOn());  // slow now: no new warning
    moveAway(z);
    runUntil(6.5);
    EXPECT_EQ(total(), ruleScore(16));  // left without a charge: credited
}

TEST_F(WarningsTest, LeavingTheSpeedZoneEndsTheWarningAtItsNextCheck) {
    BoxCollider& z = zoneAlong("30kmhZone");
    cruise(40.0f);
    runUntil(0.5);
    moveAway(z);  // still fast, but out of the zone
    runUntil(1.0 + kTolerance);
    EXPECT_FALSE(panelOn());
    runUntil(5.0);
    EXPECT_TRUE(chargeTimes(16).empty());
    EXPECT_EQ(total(), ruleScore(16));
}

// ---- bicycle and bus lanes ----

struct LaneCase {
    const char* lane;
    double checks;  // seconds until the charge
    int rule;
    Ref<SceneObject> WarningPanelScript::*text;
    friend void PrintTo(const LaneCase& c, std::ostream* os) { *os << c.lane; }
};

class LaneWarningTest : public WarningsTest, public ::testing::WithParamInterface<LaneCase> {};

TEST_P(LaneWarningTest, StayingInTheLaneIsChargedOnceAndTheNextWarningOpensThreeSecondsLater) {
    const LaneCase c = GetParam();
    zoneAroundCar(c.lane);  // the car stands in the lane
    runUntil(c.checks - kTolerance);
    EXPECT_TRUE(panelOn());
    EXPECT_TRUE(textOn(c.text));
    EXPECT_TRUE(chargeTimes(c.rule).empty());
    runUntil(c.checks + kTolerance);
    ASSERT_EQ(chargeTimes(c.rule).size(), 1u);
    EXPECT_NEAR(chargeTimes(c.rule)[0], c.checks, kTolerance);
    EXPECT_FALSE(panelOn());
    EXPECT_FALSE(textOn(c.text));
    runUntil(c.checks + 3.0 - kTolerance);
    EXPECT_FALSE(panelOn());
    runUntil(c.checks + 3.0 + kTolerance);
    EXPECT_TRUE(panelOn());
    runUntil(2.0 * c.checks + 3.0 + kTolerance);
    ASSERT_EQ(chargeTimes(c.rule).size(), 2u);
    EXPECT_NEAR(chargeTimes(c.rule)[1], 2.0 * c.checks + 3.0, kTolerance);
    EXPECT_EQ(total(), -2 * rulePenalty(c.rule));
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, LaneWarningTest,
    ::testing::Values(LaneCase{"BicycleLane", 3.0, 17, &WarningPanelScript::bicycleLaneTxt},
                      LaneCase{"BusLane", 5.0, 18, &WarningPanelScript::busLaneTxt}),
    [](const auto& info) { return std::string(info.param.lane); });

TEST_F(WarningsTest, LeavingTheBusLaneAfterTwoSecondsIsNotCharged) {
    BoxCollider& lane = zoneAroundCar("BusLane");
    runUntil(1.5);
    EXPECT_TRUE(textOn(&WarningPanelScript::busLaneTxt));
    moveAway(lane);
    runUntil(2.0 + kTolerance);  // the check at 2 seconds finds no lane
    EXPECT_FALSE(panelOn());
    EXPECT_FALSE(textOn(&WarningPanelScript::busLaneTxt));
    // Back into a lane at once: the next warning waits three seconds.
    zoneAroundCar("BusLane");
    runUntil(5.0 - kTolerance);
    EXPECT_FALSE(panelOn());
    runUntil(5.0 + kTolerance);
    EXPECT_TRUE(panelOn());
    EXPECT_TRUE(chargeTimes(18).empty());
}

// The warning scans the whole zone list: another zone listed before the
// lane does not hide it, and a lane of the other kind does not count.
TEST_F(WarningsTest, OnlyTheLaneThatStartedTheWarningCounts) {
    zoneAroundCar("no_horn");
    step(2);
    BoxCollider& bicycle = zoneAroundCar("BicycleLane");
    runUntil(3.5);
    EXPECT_EQ(chargeTimes(17).size(), 1u);

    changes_.clear();
    moveAway(bicycle);
    BoxCollider& bus = zoneAroundCar("BusLane");
    runUntil(6.6);  // the bicycle warning's pause is over
    const double opened = now();
    EXPECT_TRUE(textOn(&WarningPanelScript::busLaneTxt));
    moveAway(bus);
    zoneAroundCar("BicycleLane");
    runUntil(opened + 5.5);
    EXPECT_TRUE(chargeTimes(18).empty());
}

// ---- no parking ----

TEST_F(WarningsTest, StandingInANoParkingZoneIsChargedAfterThreeSecondsAndAgainEveryThree) {
    zoneAroundCar("no_parking");
    runUntil(0.2);
    EXPECT_TRUE(panelOn());
    EXPECT_TRUE(textOn(&WarningPanelScript::noParkingTxt));
    runUntil(9.5);
    const std::vector<double> charges = chargeTimes(10);
    ASSERT_EQ(charges.size(), 3u) << "charged at " << testing::PrintToString(charges);
    EXPECT_NEAR(charges[0], 3.0, kTolerance);
    EXPECT_NEAR(charges[1] - charges[0], 3.0, kTolerance);
    EXPECT_NEAR(charges[2] - charges[1], 3.0, kTolerance);
}

TEST_F(WarningsTest, DrivingOffBeforeTheChargeKeepsTheWarningUntilTheZoneIsLeft) {
    BoxCollider& z = zoneAlong("no_parking");
    runUntil(1.0);
    ASSERT_TRUE(panelOn());
    cruise(20.0f);
    runUntil(3.5);
    EXPECT_TRUE(chargeTimes(10).empty());
    EXPECT_TRUE(panelOn());  // still shown: the car is still in the zone
    EXPECT_TRUE(textOn(&WarningPanelScript::noParkingTxt));
    moveAway(z);
    step(2);
    EXPECT_FALSE(panelOn());
    EXPECT_FALSE(textOn(&WarningPanelScript::noParkingTxt));
    EXPECT_TRUE(chargeTimes(10).empty());
}

// ---- the shared panel ----

TEST_F(WarningsTest, AShowingSpeedWarningHoldsBackTheNoParkingWarning) {
    zoneAlong("30kmhZone");
    cruise(40.0f);
    runUntil(0.5);
    ASSERT_TRUE(textOn(&WarningPanelScript::reduceSpeedTxt));
    cruise(0.0f);  // stops, in a no-parking zone
    zoneAroundCar("no_parking");
    runUntil(0.9);
    EXPECT_FALSE(textOn(&WarningPanelScript::noParkingTxt));
    // The speed warning's check at 1 second finds the car stopped and closes.
    runUntil(1.0 + kTolerance);
    EXPECT_FALSE(textOn(&WarningPanelScript::reduceSpeedTxt));
    EXPECT_TRUE(panelOn());
    EXPECT_TRUE(textOn(&WarningPanelScript::noParkingTxt));
    runUntil(4.0 + kTolerance);
    ASSERT_EQ(chargeTimes(10).size(), 1u);
    EXPECT_NEAR(chargeTimes(10)[0], 4.0, kTolerance);
    EXPECT_TRUE(chargeTimes(16).empty());
}

TEST_F(WarningsTest, ALaneWarningOpensThePanelRegardlessAndClosesItWhenItEnds) {
    zoneAlong("30kmhZone");
    cruise(40.0f);
    runUntil(1.0);
    ASSERT_TRUE(textOn(&WarningPanelScript::reduceSpeedTxt));
    // Into a bicycle lane while the speed warning shows.
    BoxCollider& lane = zoneAlong("BicycleLane");
    runUntil(1.2);
    EXPECT_TRUE(textOn(&WarningPanelScript::bicycleLaneTxt));
    EXPECT_TRUE(textOn(&WarningPanelScript::reduceSpeedTxt));
    // Step by step until the lane warning ends: it takes the panel down
    // although the speed text is still on.
    while (textOn(&WarningPanelScript::bicycleLaneTxt) && now() < 6.0) frame();
    EXPECT_EQ(chargeTimes(17).size(), 1u);
    EXPECT_FALSE(panelOn());
    EXPECT_TRUE(textOn(&WarningPanelScript::reduceSpeedTxt));
    moveAway(lane);
}

}  // namespace
}  // namespace rr
