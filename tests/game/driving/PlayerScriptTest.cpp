// Rule detection on the player's car: the rule zones, the junction turn
// check, the signal judgement, the message zones, the finish and the props.

#include <gtest/gtest.h>

#include "PlayerScriptSupport.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/RigidBodyScript.h"
#include "game/world/SignalGreenRed.h"

namespace rr {
namespace {

using test::DrivingFixture;

// Sends the player's car through trigger zones and reads the level score afterwards, either by
// direct enter, stay and exit calls or by letting the physics meet them. Two values carry a
// judgement from step to step: the score, and the pending credit that a followed rule leaves and a
// later judgement uses up. The player's list of current zones decides whether an exit counts, so a
// zone has to be left before it can be entered afresh. resetJudge() clears score and credit
// between rows, but neither that list nor the player's own flags.
class PlayerScriptTest : public test::PlayerZoneFixture {
protected:
    void SetUp() override {
        PlayerZoneFixture::SetUp();
        startLevel();
    }
    // What following the rule adds to the score. It comes from the game's own function, so the
    // tests hold no amounts that could fall out of step.
    static int credit(int rule) { return ruleScore(rule); }
    // What breaking the rule does to the score; the penalty is an amount to take off, hence the
    // sign.
    static int charge(int rule) { return -rulePenalty(rule); }
};

TEST_F(PlayerScriptTest, CarStartFindsTheCarSetsDragAndTheLampsASecondLater) {
    EXPECT_EQ(player().controller.get(), &car());
    EXPECT_FLOAT_EQ(carObject().getComponent<Rigidbody>()->drag, 0.01f);
    Light& left = *player().leftLight;
    EXPECT_EQ(left.renderMode, LightRenderMode::Auto);
    advanceGame(0.9);
    EXPECT_EQ(left.renderMode, LightRenderMode::Auto);
    // Together with the 0.9 s before, this makes 1.1 s, so the lamps must have changed between the
    // two checks.
    advanceGame(0.2);
    for (Light* lamp : {player().leftLight.get(), player().rightLight.get()}) {
        EXPECT_EQ(lamp->renderMode, LightRenderMode::Important);
        EXPECT_EQ(lamp->cullingMask, 0x5);
    }
}

// ---- stop and yield ----

struct StopCase {
    const char* zone;
    int rule;
    // Lets gtest print the row by its zone name; without it a failure would show the raw bytes of
    // the struct.
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.zone; }
};

class StopYieldTest : public PlayerScriptTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopYieldTest, SlowInTheZoneIsCreditedFastIsChargedOnLeaving) {
    const auto [name, rule] = GetParam();
    BoxCollider& z = zone(name);
    setCarSpeed(2.0f);
    enter(z);
    // Three stays must give one credit. Without the pending flag to hold it back, each stay of a
    // slow car could add another.
    stay(z, 3);
    EXPECT_EQ(score(), credit(rule));
    exit(z);  // the credit is consumed, nothing more
    EXPECT_EQ(score(), credit(rule));
    EXPECT_FALSE(pending());
    EXPECT_TRUE(logged({rule == 0 ? "stop" : "yeild"}));

    resetJudge();
    setCarSpeed(20.0f);
    enter(z);
    stay(z, 3);
    // Being fast inside costs nothing yet, since the car could still slow down. The charge falls
    // due on leaving, when no credit is pending.
    EXPECT_EQ(score(), 0);
    exit(z);
    EXPECT_EQ(score(), charge(rule));
}

TEST_P(StopYieldTest, AnApproachBegunInsideDontStopYieldIsNeitherCreditedNorCharged) {
    const auto [name, rule] = GetParam();
    BoxCollider& exempt = zone("dontStopYield");
    BoxCollider& z = zone(name);
    // Must come before the judged zone, because the exemption is taken up on entering that zone.
    enter(exempt);
    enter(z);
    EXPECT_TRUE(player().NOstopORyield);
    setCarSpeed(2.0f);
    stay(z, 3);
    // The exempting zone is left first, yet the approach stays exempt: the flag holds until the
    // judged zone itself is left, even at a speed that would be charged.
    exit(exempt);
    setCarSpeed(20.0f);
    exit(z);
    EXPECT_EQ(score(), 0);
    EXPECT_FALSE(pending());
    EXPECT_FALSE(player().NOstopORyield);
    // The next approach is judged again.
    pass(z);
    // The car still goes at 20 and pass() makes no stay call, so no credit can arise and leaving
    // is charged.
    EXPECT_EQ(score(), charge(rule));
}

// The zone name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Zones, StopYieldTest,
                         ::testing::Values(StopCase{"stop", 0}, StopCase{"yield", 1}),
                         [](const auto& info) { return std::string(info.param.zone); });

// The car really drives through a stop line: crawling through it is a stop,
// rolling through at town speed is not.
TEST_F(PlayerScriptTest, DrivingThroughAStopZone) {
    struct Row {
        float kmh;
        int expected;
    };
    for (const Row row : {Row{3.0f, credit(0)}, Row{30.0f, charge(0)}}) {
        SCOPED_TRACE(row.kmh);
        resetJudge();
        // Measured from where the car stands now, since the row before has moved it along the
        // route.
        const glm::vec3 at = carObject().position() + carObject().forward() * 6.0f;
        BoxCollider& line = zoneAt("stop", at, {4.0f, 4.0f, 1.0f});
        // Turned with the car, so that the 1 m side of the box lies along its way.
        line.object().setRotation(carObject().rotation());
        // Sets the speed again at every physics step, so drag cannot slow the fast row into a
        // stop.
        cruise(row.kmh);
        // Long enough to cross the 1 m line with the 4 m car at either speed.
        advanceGame(6.0 / (row.kmh / 3.6) + 8.0 / (row.kmh / 3.6));
        // By now 14 m have been driven, 16.8 s at 3 km/h or 1.68 s at 30 km/h. The whole car is
        // past the line, its exit has come and the judgement is settled.
        EXPECT_EQ(score(), row.expected);
        EXPECT_FALSE(inZoneList(line));
        world().destroy(&line.object());
    }
}

// ---- entry, no entry ----

TEST_F(PlayerScriptTest, EnterCreditsAtOnceUnlessInsideTheEntrySideCheck) {
    BoxCollider& enterZone = zone("enter");
    pass(enterZone);
    EXPECT_EQ(score(), credit(3));
    EXPECT_FALSE(pending());

    resetJudge();
    // This exemption holds only while the car is inside the side zone, unlike the one for the exit
    // side, which is kept after leaving until a wrong entry uses it up.
    BoxCollider& side = zone("checkentryside");
    enter(side);
    EXPECT_TRUE(player().entryBool);
    pass(enterZone);
    EXPECT_EQ(score(), 0);
    exit(side);
    EXPECT_FALSE(player().entryBool);
    pass(enterZone);
    EXPECT_EQ(score(), credit(3));
}

TEST_F(PlayerScriptTest, DontEnterIsChargedUnlessTheExitSideWasPassedFirst) {
    BoxCollider& wrong = zone("dont_enter");
    pass(wrong);
    EXPECT_EQ(score(), charge(3));

    resetJudge();
    BoxCollider& side = zone("checkexitside");
    pass(side);  // leaving it keeps the exemption
    EXPECT_TRUE(player().exitBool);
    pass(wrong);
    EXPECT_EQ(score(), 0);
    EXPECT_FALSE(player().exitBool);  // used up
    pass(wrong);
    EXPECT_EQ(score(), charge(3));
}

// ---- zones credited on entry and judged on leaving ----

struct TurnZoneCase {
    const char* zone;
    int rule;
    friend void PrintTo(const TurnZoneCase& c, std::ostream* os) { *os << c.zone; }
};

// These zones credit the rule on entry and settle it on leaving: a credit still pending is closed
// without a change to the score, and a missing one is charged.
class TurnZoneTest : public PlayerScriptTest, public ::testing::WithParamInterface<TurnZoneCase> {};

TEST_P(TurnZoneTest, CreditedOnEntryAndChargedOnLeavingWhenTheCreditWasTakenMeanwhile) {
    const auto [name, rule] = GetParam();
    BoxCollider& z = zone(name);
    enter(z);
    EXPECT_EQ(score(), credit(rule));
    EXPECT_TRUE(pending());
    exit(z);
    EXPECT_EQ(score(), credit(rule));
    EXPECT_FALSE(pending());
    exit(z);  // not in the list any more: nothing
    EXPECT_EQ(score(), credit(rule));

    // Another judgement inside the zone consumes the credit, so leaving is charged.
    resetJudge();
    BoxCollider& wrong = zone("dont_enter");
    enter(z);
    // With a credit pending, the wrong entry uses up that credit instead of being charged, so the
    // score does not move. The turn zone is then left without one.
    pass(wrong);
    EXPECT_EQ(score(), credit(rule));
    exit(z);
    EXPECT_EQ(score(), credit(rule) + charge(rule));
}

INSTANTIATE_TEST_SUITE_P(Zones, TurnZoneTest,
                         ::testing::Values(TurnZoneCase{"left_turn", 4},
                                           TurnZoneCase{"right_turn", 5},
                                           TurnZoneCase{"one_way_left", 6},
                                           TurnZoneCase{"one_way_right", 7},
                                           TurnZoneCase{"diversion_sign", 9}),
                         [](const auto& info) { return std::string(info.param.zone); });

// ---- roundabout ----

TEST_F(PlayerScriptTest, RoundaboutIsCreditedWhenACheckWasPassedOnTheWayRound) {
    struct Row {
        int checks;
        int expected;
    };
    // One check is enough and a second adds nothing, so both rows expect the same single credit;
    // with no check, leaving is charged.
    for (const Row row : {Row{0, charge(11)}, Row{1, credit(11)}, Row{2, credit(11)}}) {
        SCOPED_TRACE(row.checks);
        resetJudge();
        BoxCollider& col = zone("roundabout_col");
        enter(col);
        std::vector<BoxCollider*> checks;
        for (int i = 0; i < row.checks; ++i) {
            checks.push_back(&zone("roundabout_check"));
            enter(*checks.back());
        }
        exit(col);
        EXPECT_EQ(score(), row.expected);
        EXPECT_FALSE(pending());
        // Left only after the judgement, and still needed: a check that stayed in the player's
        // list would count for the next row.
        for (BoxCollider* c : checks) exit(*c);
    }
}

// ---- U-turns ----

TEST_F(PlayerScriptTest, MandatoryUTurnIsCreditedAndItsZoneComesBackASecondLater) {
    BoxCollider& col = zone("yes_uturn_col");
    pass(col);
    EXPECT_EQ(score(), credit(12));
    EXPECT_FALSE(pending());
    // While the zone is off the physics cannot report it, so the same turn cannot be credited
    // again. It comes back between 0.9 and 1.1 s later.
    EXPECT_FALSE(col.object().activeSelf());
    EXPECT_FALSE(inZoneList(col));
    advanceGame(0.9);
    EXPECT_FALSE(col.object().activeSelf());
    advanceGame(0.2);
    EXPECT_TRUE(col.object().activeSelf());
}

TEST_F(PlayerScriptTest, MandatoryUTurnZoneReachedThroughItsCheckIsNotCredited) {
    BoxCollider& check = zone("yes_uturn_check");
    BoxCollider& col = zone("yes_uturn_col");
    // Reached behind its check, the zone earns nothing: yesUTurn is off until the zone is left. As
    // no credit was given, the zone is not switched off either.
    enter(check);
    enter(col);
    EXPECT_FALSE(player().yesUTurn);
    exit(col);
    EXPECT_EQ(score(), 0);
    EXPECT_TRUE(player().yesUTurn);
    EXPECT_TRUE(col.object().activeSelf());
    exit(check);
    pass(col);  // the next pass is credited again
    EXPECT_EQ(score(), credit(12));
}

TEST_F(PlayerScriptTest, ForbiddenUTurnIsChargedOnLeavingTheDecisionZoneAfterTheWrongPath) {
    BoxCollider& path = zone("no_uturn_col");
    BoxCollider& decision = zone("no_uturn_decision");
    // The order makes this the wrong path: the path zone first, then the decision zone while the
    // car is still inside the path zone.
    enter(path);
    enter(decision);
    EXPECT_FALSE(player().noUTurnPath);
    // The path zone is left first and the charge still comes, because noUTurnPath stays off until
    // the decision zone is left.
    exit(path);
    exit(decision);
    EXPECT_EQ(score(), charge(13));
    EXPECT_TRUE(player().noUTurnPath);
    EXPECT_TRUE(logged({"Wrong U Turn"}));

    // Through the decision zone without the wrong path: nothing.
    resetJudge();
    pass(decision);
    EXPECT_EQ(score(), 0);
}

TEST_F(PlayerScriptTest, NoUTurnSuccessZoneCreditsOnlyWithoutTheDecisionZoneBefore) {
    BoxCollider& decision = zone("no_uturn_decision");
    BoxCollider& success = zone("no_uturn_success");
    pass(success);
    EXPECT_EQ(score(), credit(13));
    EXPECT_FALSE(pending());

    resetJudge();
    // Passing the decision zone sets noUTurnSuccess, which blocks one visit to the success zone.
    // Leaving the success zone clears it, so the visit after that is credited again.
    pass(decision);
    EXPECT_TRUE(player().noUTurnSuccess);
    enter(success);
    EXPECT_EQ(score(), 0);
    exit(success);
    EXPECT_FALSE(player().noUTurnSuccess);
    pass(success);
    EXPECT_EQ(score(), credit(13));
}

// ---- no horn, no overtaking ----

TEST_F(PlayerScriptTest, NoHornIsCreditedOnLeavingUnlessTheHornWasUsed) {
    BoxCollider& z = zone("no_horn");
    pass(z);
    EXPECT_EQ(score(), credit(14));

    resetJudge();
    enter(z);
    gm().hornPressed = true;  // what the horn does inside the zone
    exit(z);
    // A used horn costs only the credit and brings no charge. Leaving also clears the flag, so
    // that the next zone is judged on its own.
    EXPECT_EQ(score(), 0);
    EXPECT_FALSE(gm().hornPressed);
    exit(z);  // a second exit finds nothing to judge
    EXPECT_EQ(score(), 0);
}

TEST_F(PlayerScriptTest, OvertakingIsChargedWhenTheFrontZoneIsReachedFromTheBackZone) {
    BoxCollider& back = zone("no_overtaking_col_back");
    BoxCollider& front = zone("no_overtaking_col_front");
    // The front zone alone means nothing; the charge needs the back zone entered before it.
    pass(front);
    EXPECT_EQ(score(), 0);
    enter(back);
    enter(front);
    EXPECT_EQ(score(), charge(15));
    exit(front);
    exit(back);
    EXPECT_TRUE(player().signColliders.empty());
}

// ---- speed zone credit (the warning itself: WarningsTest) ----

TEST_F(PlayerScriptTest, SpeedZoneLeftWithoutAChargeIsCreditedAndAChargeBlocksTheCredit) {
    BoxCollider& z = zone("30kmhZone");
    setCarSpeed(20.0f);
    enter(z);
    EXPECT_TRUE(player().speedZone);
    EXPECT_FLOAT_EQ(player().speedLimitFloat, 30.0f);
    stay(z, 5);
    // At 20 in a zone for 30 nothing was charged. The credit waits for the exit, because only then
    // is it known that the limit was kept throughout.
    exit(z);
    EXPECT_FALSE(player().speedZone);
    EXPECT_EQ(score(), credit(16));

    resetJudge();
    enter(z);
    player().speedLimitFollowed = false;  // as a speeding charge leaves it
    exit(z);
    EXPECT_EQ(score(), 0);
    EXPECT_TRUE(player().speedLimitFollowed);  // the next zone starts clean
    pass(z);
    EXPECT_EQ(score(), credit(16));
}

// ---- junction turns ----

// Coming in by entry E (1 to 4) and reaching entry N, as the junction's
// layout makes it: a left turn, a right turn, or no turn.
enum class Turn { None, Left, Right };
// Read as [E - 1][N - 1]. Going back mirrors the turn: In1 to In3 is a left turn and In3 to In1 a
// right one. Entries 1 and 2 make no turn with each other, nor do 3 and 4, and repeating an entry
// is no turn either.
constexpr Turn kTurns[4][4] = {
    // N:    In1         In2         In3          In4
    /*E1*/ {Turn::None, Turn::None, Turn::Left, Turn::Right},
    /*E2*/ {Turn::None, Turn::None, Turn::Right, Turn::Left},
    /*E3*/ {Turn::Right, Turn::Left, Turn::None, Turn::None},
    /*E4*/ {Turn::Left, Turn::Right, Turn::None, Turn::None},
};

TEST_F(PlayerScriptTest, JunctionTurnTableOverEveryPairOfEntries) {
    std::vector<BoxCollider*> entries;
    for (int n = 1; n <= 4; ++n) entries.push_back(&zone("In" + std::to_string(n)));
    struct Indicators {
        bool left, right;
    };
    for (int e = 1; e <= 4; ++e) {
        for (int n = 1; n <= 4; ++n) {
            // With both lamps on, the matching one still earns the credit.
            for (const Indicators ind : {Indicators{true, false}, Indicators{false, true},
                                         Indicators{false, false}, Indicators{true, true}}) {
                SCOPED_TRACE(testing::Message() << "E" << e << " N" << n << " left " << ind.left
                                                << " right " << ind.right);
                resetJudge();
                player().stopAllSequences();  // no indicator cancel from an earlier row
                gm().leftIn = ind.left;
                gm().rightIn = ind.right;
                // The first pass stores the entry number, and the second one judges the pair and
                // clears it, even when both are the same entry. So each row begins with no entry
                // stored.
                pass(*entries[static_cast<size_t>(e - 1)]);
                EXPECT_EQ(player().enterInd, e);
                pass(*entries[static_cast<size_t>(n - 1)]);
                EXPECT_EQ(player().enterInd, 0);
                const Turn turn = kTurns[e - 1][n - 1];
                // A turn with the wrong lamp or none is not charged; it just goes without the
                // credit, so 0 is the expected score in those rows.
                int expected = 0;
                if (turn == Turn::Left && ind.left) expected = credit(19);
                if (turn == Turn::Right && ind.right) expected = credit(20);
                EXPECT_EQ(score(), expected);
                // An indicator credit is closed at once, so it cannot
                // swallow the next rule followed.
                EXPECT_FALSE(pending());
            }
        }
    }
}

TEST_F(PlayerScriptTest, ARuleFollowedRightAfterAnIndicatedTurnIsCreditedToo) {
    BoxCollider& in4 = zone("In4");
    BoxCollider& in1 = zone("In1");
    BoxCollider& speed = zone("30kmhZone");
    gm().leftIn = true;
    setCarSpeed(20.0f);
    pass(in4);
    pass(in1);  // a left turn, indicated
    pass(speed);
    EXPECT_EQ(score(), credit(19) + credit(16));
    EXPECT_FALSE(pending());

    // A stop credited in a zone that reaches into the junction: the turn
    // neither closes that credit nor lets the stop's exit charge.
    resetJudge();
    BoxCollider& stop = zone("stop");
    setCarSpeed(0.0f);
    enter(stop);
    stay(stop, 2);
    EXPECT_EQ(score(), credit(0));
    // At this speed the stop is no longer being kept. Only its credit, still pending across the
    // turn, prevents a charge when the zone is left.
    setCarSpeed(10.0f);
    pass(in4);
    pass(in1);
    exit(stop);
    EXPECT_EQ(score(), credit(0));
    EXPECT_FALSE(pending());
}

TEST_F(PlayerScriptTest, In0ClearsTheJunctionEntry) {
    BoxCollider& in0 = zone("In0");
    BoxCollider& in4 = zone("In4");
    BoxCollider& in1 = zone("In1");
    gm().leftIn = true;
    pass(in4);
    // Forgets In4. With that entry kept, reaching In1 would be an indicated left turn and earn a
    // credit.
    enter(in0);
    EXPECT_EQ(player().enterInd, 0);
    exit(in0);
    pass(in1);  // a new entry, not a turn
    EXPECT_EQ(player().enterInd, 1);
    EXPECT_EQ(score(), 0);
}

struct IndicatorCase {
    const char* from;
    const char* to;
    bool left;
    friend void PrintTo(const IndicatorCase& c, std::ostream* os) {
        *os << c.from << " to " << c.to;
    }
};

class IndicatorCancelTest : public PlayerScriptTest,
                            public ::testing::WithParamInterface<IndicatorCase> {};

TEST_P(IndicatorCancelTest, AnIndicatedTurnTapsTheIndicatorOff1Point5SecondsLater) {
    const auto [from, to, left] = GetParam();
    Button& mine = left ? *gm().leftIndicatorBtn : *gm().rightIndicatorBtn;
    Button& other = left ? *gm().rightIndicatorBtn : *gm().leftIndicatorBtn;
    int taps = 0, otherTaps = 0;
    // Both buttons are counted, so a tap on the wrong side would show as well.
    mine.addHandler([&] { ++taps; });
    other.addHandler([&] { ++otherTaps; });
    bool& indicator = left ? gm().leftIn : gm().rightIn;
    indicator = true;

    pass(zone(from));
    pass(zone(to));
    EXPECT_EQ(score(), credit(left ? 19 : 20));
    // The second pass has already used two physics steps, 0.04 s, so the checks fall at about 1.44
    // s and 1.59 s, on either side of the 1.5 s delay.
    advanceGame(1.4);
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(indicator);
    advanceGame(0.15);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(otherTaps, 0);
    EXPECT_FALSE(indicator);
    // Any repeat in the next three seconds would be counted as a second tap.
    advanceGame(3.0);
    EXPECT_EQ(taps, 1);
}

INSTANTIATE_TEST_SUITE_P(Sides, IndicatorCancelTest,
                         ::testing::Values(IndicatorCase{"In4", "In1", true},
                                           IndicatorCase{"In3", "In1", false}),
                         [](const auto& info) { return info.param.left ? "Left" : "Right"; });

TEST_F(PlayerScriptTest, ATurnWithoutTheIndicatorChangesNothingButTheEntry) {
    int taps = 0;
    gm().leftIndicatorBtn->addHandler([&] { ++taps; });
    pass(zone("In4"));
    pass(zone("In1"));
    EXPECT_EQ(score(), 0);
    EXPECT_FALSE(pending());
    // Longer than the 1.5 s after which an indicated turn would have tapped the button.
    advanceGame(2.0);
    EXPECT_EQ(taps, 0);
}

// ---- traffic signal ----

class SignalTest : public PlayerScriptTest {
protected:
    BoxCollider& decision(bool signalStatus) {
        BoxCollider& z = zone("signal_rule_decision");
        // The light's state sits on the decision zone's own object, so the component has to be
        // added before the car meets the zone.
        z.object().addComponent<SignalGreenRed>().signalStatus = signalStatus;
        return z;
    }
};

TEST_F(SignalTest, LeavingTheDecisionZoneTowardsTheFrontIsJudgedByTheLight) {
    struct Row {
        const char* light;
        bool signalStatus;  // false exactly while green
        int expected;
    };
    // Yellow has the same status as red, so both are charged; only green gives the credit.
    for (const Row row : {Row{"green", false, credit(8)}, Row{"yellow", true, charge(8)},
                          Row{"red", true, charge(8)}}) {
        SCOPED_TRACE(row.light);
        resetJudge();
        BoxCollider& back = zone("signal_rule_back");
        BoxCollider& d = decision(row.signalStatus);
        BoxCollider& front = zone("signal_rule_front");
        // The order of zones gives the direction: reaching the decision zone from the back marks
        // the path as correct. Leaving it with the front zone already entered is the moment of
        // judgement, so the front has to be entered before that exit.
        enter(back);
        enter(d);
        EXPECT_TRUE(player().correctSignalPath);
        exit(back);
        enter(front);
        exit(d);
        EXPECT_EQ(score(), row.expected);
        EXPECT_FALSE(pending());
        EXPECT_FALSE(player().correctSignalPath);
        exit(front);
    }
}

TEST_F(SignalTest, NothingIsJudgedWithoutTheFrontZoneOrWithoutComingFromTheBack) {
    BoxCollider& back = zone("signal_rule_back");
    BoxCollider& front = zone("signal_rule_front");
    BoxCollider& red = decision(true);
    // Left before reaching the front: nothing, and the path stays remembered.
    enter(back);
    pass(red);
    EXPECT_EQ(score(), 0);
    EXPECT_TRUE(player().correctSignalPath);
    exit(back);
    // Into the decision zone from the side (no back zone): the earlier path
    // still counts, so this one is judged; after it nothing is remembered.
    enter(red);
    enter(front);
    exit(red);
    EXPECT_EQ(score(), charge(8));
    exit(front);
    resetJudge();
    // The judgement above has used up the remembered path, so even a red light with the front zone
    // reached is not charged now.
    enter(red);
    enter(front);
    exit(red);
    EXPECT_EQ(score(), 0);
}

TEST_F(SignalTest, CurrentSignalShowsTheLampWhileInsideAndHidesOnLeaving) {
    BoxCollider& z = zone("current_signal");
    auto& lamp = z.object().addComponent<CurrentSignalScript>();
    SceneObject& panel = *gm().signalPanel;
    // The value is the index of the panel's child to show, so 2 lights the third one.
    lamp.value = 2;
    enter(z);
    EXPECT_FALSE(panel.activeSelf());  // shown while staying, not on entry
    stay(z);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_TRUE(panel.child(2)->activeSelf());
    EXPECT_FALSE(panel.child(0)->activeSelf());
    lamp.value = 0;  // the light changes while the car waits
    // The value is read anew while staying, and the lamp shown before has to go off when the new
    // one comes on.
    stay(z);
    EXPECT_TRUE(panel.child(0)->activeSelf());
    EXPECT_FALSE(panel.child(2)->activeSelf());
    exit(z);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_TRUE(player().signColliders.empty());
}

// ---- message zones ----

TEST_F(PlayerScriptTest, EachMessageZoneShowsItsTextInSlowMotion) {
    const std::pair<const char*, int> names[] = {
        {"dontEnterMsg", 0}, {"leftTurnOnlyMsg", 1}, {"roundAboutMsg", 2},      {"noHornMsg", 3},
        {"30SpeedMsg", 4},   {"noUTurnMsg", 5},      {"doubleSidedRoadMsg", 6}, {"noWayMsg", 7},
        {"noParkingMsg", 8}, {"takeUTurnMsg", 9}};
    for (auto [name, textNo] : names) {
        SCOPED_TRACE(name);
        // Cleared in each row, because once it is set no further message is shown. The -1 below
        // makes sure that the number found afterwards was written by this row.
        player().msgShown = false;
        player().textNo = -1;
        gm().msgPanel->setActive(false);
        world().setTimeScale(1.0f);
        // Calls the callback directly, without the step that enter() adds: the text, the panel and
        // the slow motion must all be there at once.
        player().onTriggerEnter(zone(name, "msgs"));
        EXPECT_EQ(player().textNo, textNo);
        EXPECT_TRUE(gm().msgPanel->activeSelf());
        EXPECT_FLOAT_EQ(world().timeScale(), 0.05f);
        EXPECT_TRUE(player().msgShown);
    }
}

TEST_F(PlayerScriptTest, OnlyTheFirstMessageOfARunIsShown) {
    enter(zone("noHornMsg", "msgs"));
    EXPECT_EQ(player().textNo, 3);
    // The panel closes and restores the time.
    gm().msgPanel->setActive(false);
    world().setTimeScale(1.0f);
    // Closing the panel does not clear msgShown, so this zone changes neither the text, the panel
    // nor the time scale.
    enter(zone("takeUTurnMsg", "msgs"));
    EXPECT_EQ(player().textNo, 3);
    EXPECT_FALSE(gm().msgPanel->activeSelf());
    EXPECT_FLOAT_EQ(world().timeScale(), 1.0f);
}

TEST_F(PlayerScriptTest, AnUnlistedMessageZoneShowsThePanelWithTheLastText) {
    player().textNo = 6;
    // The tag alone opens the panel. The name matches no text, so the number from before is left
    // standing.
    enter(zone("someOtherMsg", "msgs"));
    EXPECT_EQ(player().textNo, 6);
    EXPECT_TRUE(gm().msgPanel->activeSelf());
    EXPECT_TRUE(player().msgShown);
}

// ---- names and tags ----

TEST_F(PlayerScriptTest, ZoneNamesAndTagsDifferingInCaseAreIgnored) {
    // The last four rows differ in the tag, the ones before them in the name. Both have to match
    // exactly, and a zone that does not match must not even enter the player's list.
    const std::pair<const char*, const char*> zones[] = {
        {"Stop", "sign"},       {"YIELD", "sign"},       {"Enter", "sign"},
        {"Dont_Enter", "sign"}, {"Left_Turn", "sign"},   {"30KmhZone", "sign"},
        {"busLane", "sign"},    {"bicyclelane", "sign"}, {"No_Horn", "sign"},
        {"in1", "sign"},        {"IN4", "sign"},         {"Roundabout_col", "sign"},
        {"stop", "Sign"},       {"dont_enter", "SIGN"},  {"x", "Park"},
        {"noHornMsg", "Msgs"}};
    // Fast enough for a stop, a yield or the 30 zone to be charged if one of them were recognised
    // after all.
    setCarSpeed(40.0f);
    for (auto [name, tag] : zones) {
        SCOPED_TRACE(testing::Message() << name << " tagged " << tag);
        BoxCollider& z = zone(name, tag);
        enter(z);
        stay(z, 2);
        exit(z);
        EXPECT_TRUE(player().signColliders.empty());
    }
    // Gives delayed effects, such as a warning, time to appear before the checks that nothing
    // happened.
    advanceGame(6.0);
    EXPECT_EQ(score(), 0);
    EXPECT_FALSE(pending());
    EXPECT_EQ(player().enterInd, 0);
    EXPECT_FALSE(player().msgShown);
    EXPECT_FALSE(gm().missionCompleted);
    EXPECT_FALSE(gm().WarningPanel->activeSelf());
}

// ---- a car with several colliders ----

// The car's body and cabin both meet every zone; the rules see the car once.
TEST_F(PlayerScriptTest, ACarWithTwoCollidersMeetsEachZoneOnce) {
    SceneObject& cabin = world().createObject("Cabin", &carObject());
    cabin.setLocalPosition({0.0f, 0.5f, -0.5f});
    cabin.addComponent<BoxCollider>().size = {1.6f, 0.6f, 2.0f};
    const glm::vec3 ahead = carObject().position() + carObject().forward() * 8.0f;
    BoxCollider& in4 = zoneAt("In4", ahead, {6.0f, 6.0f, 1.0f});
    in4.object().setRotation(carObject().rotation());
    BoxCollider& in1 = zoneAt("In1", ahead + carObject().forward() * 8.0f, {6.0f, 6.0f, 1.0f});
    in1.object().setRotation(carObject().rotation());
    gm().leftIn = true;
    cruise(36.0f);  // 10 m/s
    // At 10 m/s the car has gone 12 m, past In4 at 8 m and short of In1 at 16 m; one second later
    // it is past both. Had each collider counted, the second would have cleared the entry, as
    // meeting the same entry twice does.
    advanceGame(1.2);
    EXPECT_EQ(player().enterInd, 4);  // a second collider entering is not a second entry
    advanceGame(1.0);
    EXPECT_EQ(player().enterInd, 0);
    EXPECT_EQ(score(), credit(19));
}

// A zone switched off with the car inside sends no exit; switched on again it
// is entered afresh.
TEST_F(PlayerScriptTest, AZoneSwitchedOffAndOnAroundTheCarIsEnteredAgain) {
    BoxCollider& z = zoneAroundCar("left_turn");
    // The box was put around the car where it stands, so these steps let the physics report the
    // entry without any driving.
    step(2);
    EXPECT_EQ(score(), credit(4));
    z.object().setActive(false);
    step(3);
    EXPECT_TRUE(inZoneList(z));  // no exit came
    z.object().setActive(true);
    step(2);
    EXPECT_EQ(score(), credit(4));  // still listed, so not credited twice
    EXPECT_TRUE(pending());
    moveAway(z);
    step(2);
    EXPECT_FALSE(inZoneList(z));  // the exit counts although two entries came
    EXPECT_EQ(score(), credit(4));
    EXPECT_FALSE(pending());
}

// ---- the finish ----

TEST_F(PlayerScriptTest, DrivingIntoTheFinishCompletesTheLevelOnce) {
    const glm::vec3 ahead = carObject().position() + carObject().forward() * 12.0f;
    zoneAt("Finish", ahead, {6.0f, 6.0f, 6.0f}, "park");
    setCarSpeed(36.0f);
    // 36 km/h is 10 m/s, so the car has gone about 5 m. The near side of the box is 9 m ahead, out
    // of reach even for the front of a 4 m car; at 1.5 s the car is well inside.
    advanceGame(0.5);
    EXPECT_FALSE(gm().missionCompleted);
    advanceGame(1.0);
    EXPECT_TRUE(gm().missionCompleted);
    // Completing the level raises the drag from the 0.01 set at the start.
    EXPECT_FLOAT_EQ(carObject().getComponent<Rigidbody>()->drag, 1.0f);
    // Counts how often the completion was reported; a second completion would add the event again.
    const auto completed = [&] {
        int n = 0;
        for (const std::string& e : eventNames()) n += e == "drivingMode_1_completed";
        return n;
    };
    EXPECT_EQ(completed(), 1);
    // Entering again does nothing more.
    zoneAroundCar("Finish2", "park");
    step(3);
    EXPECT_EQ(completed(), 1);
}

// ---- movable props ----

class PropTest : public PlayerScriptTest {
protected:
    // Builds a prop with a collider but no Rigidbody. Its script adds the body with these values
    // when the prop is knocked and removes it later, so a test reads the state of the prop from
    // whether the body exists.
    RigidBodyScript& prop(const glm::vec3& at) {
        SceneObject& o = world().createObject("Cone");
        // Inactive until the fields are set, so that neither the collider nor the script begins
        // with default values.
        o.setActive(false);
        o.setTag("MoveAbleObject");
        o.setPosition(at);
        o.addComponent<BoxCollider>().size = {1.0f, 2.0f, 1.0f};
        auto& script = o.addComponent<RigidBodyScript>();
        script.mass = 20;
        script.drag = 1;
        script.angularDrag = 0.5f;
        script.shadow = &world().createObject("Shadow", &o);
        o.setActive(true);
        return script;
    }
};

TEST_F(PropTest, AKnockedPropMovesForFiveSecondsThenFreezesAndCanBeKnockedAgain) {
    RigidBodyScript& cone = prop(carObject().position() + carObject().forward() * 5.0f);
    SceneObject& o = cone.object();
    const glm::vec3 before = o.position();
    // 18 km/h is 5 m/s. The near side of the cone is 4.5 m away and the car reaches 2 m ahead of
    // its centre, so they touch after about half a second, which leaves the rest of the second for
    // pushing.
    cruise(18.0f);
    advanceGame(1.0);
    Rigidbody* body = o.getComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 20.0f);
    EXPECT_FLOAT_EQ(body->drag, 1.0f);
    EXPECT_FLOAT_EQ(body->angularDrag, 0.5f);
    EXPECT_FALSE(cone.shadow->activeSelf());
    EXPECT_GT(glm::distance(o.position(), before), 0.5f);  // pushed
    // The car is held still from here on, or it would keep pushing the cone while the five seconds
    // run.
    cruise(0.0f);
    // Makes 5.8 s in all. With the hit at about 0.5 s, the five seconds end near 5.5 s, so the
    // body is gone by now.
    advanceGame(4.8);
    EXPECT_EQ(o.getComponent<Rigidbody>(), nullptr);
    const glm::vec3 rest = o.position();
    advanceGame(1.0);
    EXPECT_EQ(o.position(), rest);

    // A later hit frees it again.
    cone.shadow->setActive(true);
    cone.AddRigidBody();
    EXPECT_NE(o.getComponent<Rigidbody>(), nullptr);
    EXPECT_FALSE(cone.shadow->activeSelf());
}

TEST_F(PropTest, PropsStayPutOutsideTheDrivingModeAndUntagged) {
    // Props come loose only in mode 1, so with 2 stored the same hit must add no body and leave
    // the shadow on.
    store().setInt(keys::kMode, 2);
    RigidBodyScript& cone = prop(carObject().position() + carObject().forward() * 5.0f);
    cruise(18.0f);
    advanceGame(1.0);
    EXPECT_EQ(cone.object().getComponent<Rigidbody>(), nullptr);
    EXPECT_TRUE(cone.shadow->activeSelf());

    // Away from the blocking cone, an untagged prop in the driving mode.
    store().setInt(keys::kMode, 1);
    world().destroy(&cone.object());
    step();
    RigidBodyScript& post = prop(carObject().position() + carObject().forward() * 5.0f);
    // Taken away after building, so the post differs from a prop that would come loose in nothing
    // but its tag.
    post.object().setTag("Untagged");
    // The car still carries its cruise from the first half, so it drives at the post at 18 km/h
    // without being set going again.
    advanceGame(1.0);
    EXPECT_EQ(post.object().getComponent<Rigidbody>(), nullptr);
}

}  // namespace
}  // namespace rr
