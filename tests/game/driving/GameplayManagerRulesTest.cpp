// The rule judge: credits, charges, the pending credit, the result panel and
// its 2.5 seconds, learning mode, the no-parking warning and the gradient.

#include <gtest/gtest.h>

#include "DrivingFixture.h"

namespace rr {
namespace {

// Drives the rule judge through checkSign, which credits a sign, and evaluateRule, which closes a
// judgement, and reads the outcome from the score, the canvas, the sounds and the log. The two
// calls share RulesFollowed: a credit sets it, and evaluateRule either clears it without a charge
// or, when it is not set, subtracts the penalty. Set-up starts a level with the car at rest; the
// result panel and the no-parking warning then run on game time, which the tests step by hand.
class GameplayManagerRulesTest : public test::DrivingFixture {
protected:
    void SetUp() override {
        DrivingFixture::SetUp();
        startLevel();
        setCarSpeed(0.0f);
    }
    std::string resultText() { return comp<Text>("Canvas/RuleFollowPanel/Text").text; }
    bool panelShown() { return active("Canvas/RuleFollowPanel"); }
    bool tick() { return active("Canvas/RuleFollowPanel/Check"); }
    bool cross() { return active("Canvas/RuleFollowPanel/Cross"); }
    std::string shownSign() { return comp<Image>("Canvas/RuleFollowPanel/Sign").sprite.path; }
    // A zone the car is in, as rule detection lists it; far from the car so
    // that no trigger of the physics touches it.
    Ref<Collider> zoneInList(const std::string& name) {
        SceneObject& o = world().createObject(name);
        o.setPosition({500.0f, 0.0f, 500.0f});
        auto& box = o.addComponent<BoxCollider>();
        box.isTrigger = true;
        // The no-parking check counts this list by zone name, so two entries with the same name
        // act as two overlapping zones.
        player().signColliders.push_back(Ref<Collider>(&box));
        return Ref<Collider>(&box);
    }
    void expectNothingShown() {
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(resultText(), "");
    }
};

TEST_F(GameplayManagerRulesTest, CreditsAddTheScoreAndShowTheFollowedResult) {
    struct Case {
        int rule;
        const char* text;  // after the rule's name
        const char* logLine;
    };
    // Rules 2, 10, 15, 17 and 18 are absent because checkSign gives them no credit. The texts are
    // compared whole, spaces included: rule 9 has one space before Followed where the other signs
    // have two, and rule 21 has its own wording.
    const Case cases[] = {
        {0, " Sign  Followed", "stop"},
        {1, " Sign  Followed", "yeild"},
        {3, " Sign  Followed", "enter"},
        {4, " Sign  Followed", "left_turn"},
        {5, " Sign  Followed", "right_turn"},
        {6, " Sign  Followed", "one_way_left"},
        {7, " Sign  Followed", "one_way_right"},
        {8, " Sign  Followed", "signal_rule"},
        {9, " Sign Followed", "diversion_sign"},
        {11, " Sign  Followed", "round_about"},
        {12, " Sign  Followed", "u_turn"},
        {13, " Sign  Followed", "no_u_turn"},
        {14, " Sign  Followed", "horn"},
        {16, " Sign  Followed", "3kmpZone"},
        {19, " Sign  Followed", "Left Indicator"},
        {20, " Sign  Followed", "Right Indicator"},
        {21, " is Fasten", "Seat Belt"},
    };
    int score = 0;
    setCarSpeed(2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        gm().checkSign(c.rule, &car());
        // The level is not restarted between cases, so the expected score is a running sum: after
        // rules 0 and 1 it is ruleScore(0) + ruleScore(1).
        score += ruleScore(c.rule);
        EXPECT_TRUE(gm().RulesFollowed);
        EXPECT_EQ(gm().gameCurrentScore, score);
        EXPECT_EQ(comp<Text>("Canvas/LevelPoints").text, std::to_string(score));
        EXPECT_EQ(resultText(), ruleName(c.rule) + c.text);
        EXPECT_EQ(shownSign(), "signs/rule" + std::to_string(c.rule));
        EXPECT_TRUE(panelShown());
        EXPECT_TRUE(gm().followPanelActive);
        EXPECT_TRUE(active("Canvas/RuleFollowPanel/Sign"));
        EXPECT_TRUE(tick());
        EXPECT_FALSE(cross());
        EXPECT_TRUE(gm().ruleFollowSound->isPlaying());
        EXPECT_TRUE(comp<Gradient>("Canvas/RuleFollowPanel").colourBool);
        EXPECT_TRUE(logged({c.logLine}));
        // Closing the judgement only consumes the credit.
        gm().evaluateRule(c.rule);
        // The flag must be down again before the next case, or that case's checkSign would be
        // blocked by this credit.
        EXPECT_FALSE(gm().RulesFollowed);
        EXPECT_EQ(gm().gameCurrentScore, score);
        EXPECT_EQ(resultText(), ruleName(c.rule) + c.text);
    }
}

TEST_F(GameplayManagerRulesTest, ChargesSubtractThePenaltyAndShowTheBrokenResult) {
    int score = 0;
    for (int rule = 0; rule < GameplayManager::kRuleCount; ++rule) {
        SCOPED_TRACE(rule);
        // Silenced first, so that isPlaying below proves this charge started the sound and not an
        // earlier one.
        gm().ruleNotFollowSound->stop();
        gm().evaluateRule(rule);
        score -= rulePenalty(rule);
        EXPECT_EQ(gm().gameCurrentScore, score) << "the level score may go negative";
        EXPECT_EQ(comp<Text>("Canvas/LevelPoints").text, std::to_string(score));
        EXPECT_EQ(resultText(),
                  ruleName(rule) + (rule == 21 ? " is not Fasten" : " Sign not Followed"));
        EXPECT_FALSE(tick());
        EXPECT_TRUE(cross());
        EXPECT_TRUE(gm().ruleNotFollowSound->isPlaying());
        EXPECT_FALSE(comp<Gradient>("Canvas/RuleFollowPanel").colourBool);
    }
}

TEST_F(GameplayManagerRulesTest, StopYieldAndNoParkingCountOnlyWhenSlowEnough) {
    struct Case {
        int rule;
        float kmh;
        bool credited;
    };
    // The limit lies between 4.9 and 5.2 km/h, and a slow reverse at -3 counts as slow. Rule 3 at
    // 80 km/h shows a sign that ignores speed; rule 10 earns nothing even at rest, since it leads
    // to a warning instead.
    const Case cases[] = {{0, 2.0f, true},   {0, 4.9f, true},  {0, 5.2f, false}, {1, 0.0f, true},
                          {1, 20.0f, false}, {0, -3.0f, true}, {3, 80.0f, true}, {10, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rule " << c.rule << " at " << c.kmh);
        // The cases share one level: without the reset the credit from the first would block the
        // second, and the score would carry over.
        gm().RulesFollowed = false;
        gm().gameCurrentScore = 0;
        setCarSpeed(c.kmh);
        gm().checkSign(c.rule, &car());
        EXPECT_EQ(gm().RulesFollowed, c.credited);
        EXPECT_EQ(gm().gameCurrentScore, c.credited ? ruleScore(c.rule) : 0);
    }
}

TEST_F(GameplayManagerRulesTest, RulesWithoutACreditAndUnknownNumbersAreIgnored) {
    for (int rule : {2, 15, 17, 18, -1, 22, 100}) {
        gm().checkSign(rule, &car());
        EXPECT_FALSE(gm().RulesFollowed) << rule;
        EXPECT_EQ(gm().gameCurrentScore, 0) << rule;
    }
    expectNothingShown();
    EXPECT_FALSE(active("Canvas/WarningPanel"));
    // Charging a number outside the table has nothing to charge.
    gm().evaluateRule(22);
    EXPECT_EQ(gm().gameCurrentScore, 0);
    expectNothingShown();
}

TEST_F(GameplayManagerRulesTest, APendingCreditBlocksCreditsAndSwallowsTheNextJudgement) {
    // An indicated turn is credited and never evaluated on its own...
    gm().checkSign(19, &car());
    int score = ruleScore(19);
    // ...so a stop passed at speed is not charged,
    setCarSpeed(30.0f);
    // Refused because the credit of rule 19 is pending, and 30 km/h would be too fast anyway. The
    // judgement that follows uses up that credit: the flag does not record which rule earned it.
    gm().checkSign(0, &car());
    gm().evaluateRule(0);
    EXPECT_EQ(gm().gameCurrentScore, score);
    EXPECT_EQ(resultText(), ruleName(19) + " Sign  Followed");
    // and while it waits a correct stop earns nothing either.
    gm().checkSign(19, &car());
    setCarSpeed(0.0f);
    gm().checkSign(0, &car());
    EXPECT_EQ(gm().gameCurrentScore, score * 2);
    gm().evaluateRule(0);
    EXPECT_EQ(gm().gameCurrentScore, score * 2);
    // The judgement after that is normal again.
    gm().checkSign(0, &car());
    score = score * 2 + ruleScore(0);
    EXPECT_EQ(gm().gameCurrentScore, score);
    gm().evaluateRule(0);
    gm().evaluateRule(0);
    EXPECT_EQ(gm().gameCurrentScore, score - rulePenalty(0));
}

TEST_F(GameplayManagerRulesTest, LearningShowsBrokenRulesWithoutCharging) {
    gm().learning = true;
    gm().evaluateRule(4);
    EXPECT_EQ(gm().gameCurrentScore, 0);
    EXPECT_EQ(resultText(), ruleName(4) + " Sign not Followed");
    EXPECT_TRUE(cross());
    gm().checkSign(4, &car());
    EXPECT_EQ(gm().gameCurrentScore, ruleScore(4)) << "credits still count";
}

TEST_F(GameplayManagerRulesTest, NothingIsJudgedOnceTheLevelIsFinished) {
    gm().missionCompleted = true;
    gm().checkSign(3, &car());
    gm().evaluateRule(3);
    EXPECT_EQ(gm().gameCurrentScore, 0);
    EXPECT_FALSE(gm().RulesFollowed);
    expectNothingShown();
    gm().missionCompleted = false;
    gm().checkSign(3, &car());
    gm().missionCompleted = true;
    // The finish is tested before the pending credit, so this call returns without clearing the
    // flag. Reversed, the credit would be used up after the level's end.
    gm().evaluateRule(3);
    EXPECT_TRUE(gm().RulesFollowed) << "a credit pending at the finish stays";
}

TEST_F(GameplayManagerRulesTest, AResultShowsTwoAndAHalfSecondsAndANewOneReplacesIt) {
    gm().evaluateRule(3);
    advanceGame(2.4);
    EXPECT_TRUE(panelShown());
    advanceGame(0.2);
    expectNothingShown();
    EXPECT_FALSE(gm().followPanelActive);
    // The parts' own flags are read, because a part under a closed panel would look hidden even if
    // it had been left on.
    for (const char* part : {"Sign", "Check", "Cross"})
        EXPECT_FALSE(obj(std::string("Canvas/RuleFollowPanel/") + part).activeSelf()) << part;

    gm().evaluateRule(3);
    // The first result would close 1.5 seconds after the second appears. The panel is still open
    // 2.4 seconds after it, so the old timer must not close the new result.
    advanceGame(1.0);
    gm().checkSign(5, &car());
    EXPECT_EQ(resultText(), ruleName(5) + " Sign  Followed");
    EXPECT_TRUE(tick());
    EXPECT_FALSE(cross());
    advanceGame(2.4);
    EXPECT_TRUE(panelShown()) << "the second result has its own 2.5 seconds";
    EXPECT_EQ(resultText(), ruleName(5) + " Sign  Followed");
    advanceGame(0.2);
    expectNothingShown();
}

TEST_F(GameplayManagerRulesTest, StoppingInANoParkingZoneWarnsAndChargesThreeSecondsLater) {
    zoneInList("no_parking");
    gm().checkSign(10, &car());
    EXPECT_TRUE(active("Canvas/WarningPanel"));
    EXPECT_TRUE(active("Canvas/WarningPanel/NoParkingTxt"));
    EXPECT_FALSE(gm().RulesFollowed);
    advanceGame(2.9);
    EXPECT_EQ(gm().gameCurrentScore, 0);
    // Further starts while the warning shows are dropped.
    gm().checkSign(10, &car());
    // The second start came at 2.9 seconds. A charge by 3.1 shows that it did not restart the
    // three-second wait.
    advanceGame(0.2);
    EXPECT_EQ(gm().gameCurrentScore, -rulePenalty(10));
    EXPECT_EQ(resultText(), ruleName(10) + " Sign not Followed");
    EXPECT_FALSE(active("Canvas/WarningPanel"));
    EXPECT_FALSE(obj("Canvas/WarningPanel/NoParkingTxt").activeSelf());
    advanceGame(0.2);
    EXPECT_EQ(gm().gameCurrentScore, -rulePenalty(10)) << "the dropped start charged nothing";
}

TEST_F(GameplayManagerRulesTest, NoParkingWarningCasesAtTheCheck) {
    struct Case {
        const char* what;
        int zones;
        float kmhAtCheck;
        bool panelBusy;
        int charges;
        bool panelAfter;
    };
    // Each no_parking zone still in the list charges once, so two zones cost 2 * rulePenalty(10).
    // When the car is moving or the zone is gone at the check, nothing is charged and the panel
    // stays open. A panel already showing keeps the warning from starting at all.
    const Case cases[] = {
        {"one zone, still parked", 1, 0.0f, false, 1, false},
        {"two overlapping zones", 2, 0.0f, false, 2, false},
        {"driving off before the check", 1, 20.0f, false, 0, true},
        {"zone left before the check", 0, 0.0f, false, 0, true},
        {"another warning showing", 1, 0.0f, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest wraps the test as a whole in one SetUp and TearDown. Calling them here in reverse
        // order gives the case a new level and keeps the pairs balanced.
        TearDown();
        SetUp();
        for (int i = 0; i < c.zones; ++i) zoneInList("no_parking");
        zoneInList("no_horn");
        if (c.panelBusy) obj("Canvas/WarningPanel").setActive(true);
        gm().checkSign(10, &car());
        EXPECT_EQ(active("Canvas/WarningPanel/NoParkingTxt"), !c.panelBusy);
        advanceGame(2.5);
        // The speed changes half a second before the check at 3 seconds, so the case depends on
        // the speed at the check and not at the start.
        setCarSpeed(c.kmhAtCheck);
        advanceGame(0.6);
        EXPECT_EQ(gm().gameCurrentScore, -c.charges * rulePenalty(10));
        EXPECT_EQ(active("Canvas/WarningPanel"), c.panelAfter);
    }
}

TEST_F(GameplayManagerRulesTest, GradientRunsFromTheStartColourToTheEndColour) {
    Gradient& g = comp<Gradient>("Canvas/RuleFollowPanel");
    // Color1 and Color2 are used for a followed rule, Color3 and Color4 for a broken one; the
    // first of a pair goes to the high end of the axis.
    g.Color1 = {1, 0, 0, 1};
    g.Color2 = {0, 0, 1, 1};
    g.Color3 = {0, 1, 0, 1};
    g.Color4 = {0, 0, 0, 1};
    obj("Canvas/RuleFollowPanel").setActive(true);
    struct Case {
        bool horizontal, followed;
        Color low, mid, high;
    };
    const Case cases[] = {
        {false, true, {0, 0, 1, 1}, {0.5f, 0, 0.5f, 1}, {1, 0, 0, 1}},
        {false, false, {0, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 1, 0, 1}},
        {true, true, {0, 0, 1, 1}, {0.5f, 0, 0.5f, 1}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        g.Horizontal = c.horizontal;
        g.colourBool = c.followed;
        // Along the gradient's axis the points lie at 10, 20 and 30; across it they vary.
        auto at = [&](float along, float across) {
            return c.horizontal ? glm::vec2(along, across) : glm::vec2(across, along);
        };
        // The points are out of order, so the ends must be found by searching the mesh. The point
        // at 20 gets (20 - 10) / (30 - 10) = 0.5, an even mix, and the values 0, 5 and -7 across
        // the axis must not matter.
        std::vector<UiVertex> mesh = {{at(30, 0)}, {at(10, 5)}, {at(20, -7)}};
        g.ModifyMesh(mesh);
        auto near = [](const Color& a, const Color& b) {
            return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f &&
                   std::abs(a.b - b.b) < 1e-5f && std::abs(a.a - b.a) < 1e-5f;
        };
        EXPECT_TRUE(near(mesh[1].color, c.low));
        EXPECT_TRUE(near(mesh[2].color, c.mid));
        EXPECT_TRUE(near(mesh[0].color, c.high));
    }
    obj("Canvas/RuleFollowPanel").setActive(false);
    // New vertices are white and none of the four colours is, so white after the call means
    // nothing was written.
    std::vector<UiVertex> mesh = {{{0, 0}}, {{0, 1}}};
    g.ModifyMesh(mesh);
    EXPECT_EQ(mesh[0].color, Color::white()) << "an inactive effect leaves the mesh alone";
}

}  // namespace
}  // namespace rr
