// The introductions of tutorial, lane tutorial and test levels: when driving
// begins, the skip, the test levels' panel and the small tutorial panels.

#include <gtest/gtest.h>

#include "LevelScriptTestLevel.h"
#include "engine/anim/AnimationController.h"
#include "game/driving/BusCycleLevelsTutorial.h"
#include "game/driving/TextTutorialPanelScript.h"
#include "game/driving/leveltutsScript.h"

namespace rr {
namespace {

// Plays level introductions in a test scene and checks, just before and just after each expected
// moment, which objects are active and whether driving has begun. The `level` fields and
// `customizeScene` have to be set before startLevel(), which uses them. runToLevelTime() then
// takes times counted from the level's start, not from the previous call. Several tests hide
// levelObject(0) by hand, because a renewed start would show it again and so give itself away. The
// derived fixtures reuse these helpers for the lane skip and for the test levels' text panel.
class TutorialTest : public test::LevelScriptFixture {
protected:
    void plainTutorial(float time) {
        level.tutorial = true;
        level.time = time;
    }
    // Sets no time, since the lane tutorial runs by its own fixed 20 s rather than by level.time.
    void laneTutorial() {
        level.tutorial = true;
        level.splineTutorial = true;
    }
    Button& skipBtn() { return *gm().SkipTutBtn; }
    Button& laneSkipBtn() { return *gm().skipBusCycleLvlTutBtn; }
};

TEST_F(TutorialTest, PlainTutorialHidesTheLevelThenDrivesAfterItsTime) {
    plainTutorial(5.0f);
    startLevel();
    EXPECT_FALSE(driving());
    EXPECT_FALSE(levelObject(0).activeSelf());
    EXPECT_TRUE(gm().loadingPanel->activeSelf());
    // The pending ReadyLevel call is what ends a plain tutorial. Lane tutorials and test levels
    // are expected to have none.
    EXPECT_TRUE(script().isInvoking(&LevelScript::ReadyLevel));

    // 4.95 and 5.05 bracket the 5 s given above, so a start that comes too early fails as well as
    // one that comes too late.
    runToLevelTime(4.95);
    EXPECT_FALSE(driving());
    EXPECT_FALSE(gm().loadingPanel->activeSelf());  // the rig started moving at 3 s
    runToLevelTime(5.05);
    EXPECT_TRUE(driving());
    EXPECT_TRUE(levelObject(0).activeSelf());
    EXPECT_TRUE(levelObject(1).activeSelf());
    for (const auto& o : script().obj) EXPECT_FALSE(o->activeSelf()) << o->name();
    EXPECT_FALSE(script().tutsVehicles[0]->activeSelf());
}

// The tutorial's time is longer than the 5 s until the skip button shows,
// so that the skip and the delayed start can be told apart.
TEST_F(TutorialTest, SkipOnceTheButtonShowsDrivesAtOnceAndCancelsTheDelayedStart) {
    plainTutorial(8.0f);
    startLevel();
    runToLevelTime(4.95);
    EXPECT_FALSE(skipBtn().object().activeSelf());
    runToLevelTime(5.05);
    ASSERT_TRUE(skipBtn().object().activeSelf());
    // Asserted rather than expected, because the checks below mean nothing if the click was not
    // taken.
    ASSERT_TRUE(skipBtn().click());
    EXPECT_TRUE(driving());
    EXPECT_TRUE(gm().skipTutBool);
    EXPECT_FALSE(skipBtn().object().activeSelf());
    EXPECT_FALSE(script().isInvoking(&LevelScript::ReadyLevel));

    // Nothing starts driving a second time when the tutorial's time is up.
    levelObject(0).setActive(false);
    // 8.5 s lies past the tutorial's 8 s, so a delayed start that was still pending would have
    // shown the level object again by now.
    runToLevelTime(8.5);
    EXPECT_FALSE(levelObject(0).activeSelf());
}

TEST_F(TutorialTest, SecondSkipDoesNothing) {
    plainTutorial(8.0f);
    startLevel();
    runToLevelTime(5.05);
    ASSERT_TRUE(skipBtn().click());
    ASSERT_TRUE(driving());
    // Undoes by hand what the first skip switched on, so that a second skip with any effect would
    // show. The method is called directly because the first skip has already hidden the button.
    gm().controllerPanel->setActive(false);
    levelObject(0).setActive(false);
    gm().skipTutorial();
    EXPECT_FALSE(driving());
    EXPECT_FALSE(levelObject(0).activeSelf());
}

TEST_F(TutorialTest, LaneTutorialExplainsForTwentySecondsThenDrives) {
    laneTutorial();
    startLevel();
    EXPECT_FALSE(driving());
    // With no ReadyLevel pending, the start at 20 s has to come from the lane tutorial's own
    // sequence.
    EXPECT_FALSE(script().isInvoking(&LevelScript::ReadyLevel));
    runToLevelTime(2.95);
    EXPECT_FALSE(gm().busCycleTutPanel->activeSelf());
    runToLevelTime(3.05);
    EXPECT_TRUE(gm().busCycleTutPanel->activeSelf());
    runToLevelTime(6.95);
    EXPECT_FALSE(laneSkipBtn().object().activeSelf());
    runToLevelTime(7.05);
    EXPECT_TRUE(laneSkipBtn().object().activeSelf());
    // The button's first child holds two faces, and the one at index 0 is shown first.
    EXPECT_TRUE(laneSkipBtn().object().child(0)->child(0)->activeSelf());
    runToLevelTime(19.95);
    EXPECT_FALSE(driving());
    EXPECT_FALSE(levelObject(0).activeSelf());
    runToLevelTime(20.05);
    EXPECT_TRUE(driving());
    EXPECT_TRUE(levelObject(0).activeSelf());
    EXPECT_FALSE(gm().busCycleTutPanel->activeSelf());
}

// A skip does not stop the lane tutorial's own sequence: 20 s after the start
// it readies the level again, unless the level was finished meanwhile.
class SkippedLaneTutorialTest : public TutorialTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SkippedLaneTutorialTest, ReadiesTheLevelAgainAtTwentySeconds) {
    const bool finished = GetParam();
    laneTutorial();
    startLevel();
    runToLevelTime(7.05);
    ASSERT_TRUE(laneSkipBtn().click());
    EXPECT_TRUE(driving());
    EXPECT_TRUE(levelObject(0).activeSelf());

    levelObject(0).setActive(false);
    // Set only after the skip, so that driving starts the same way in both cases and only the
    // second readying can differ.
    if (finished) gm().missionCompleted = true;
    runToLevelTime(20.05);
    // Finished (true) expects the object to stay hidden; still driving (false) expects it to be
    // shown again.
    EXPECT_EQ(levelObject(0).activeSelf(), !finished);
}

INSTANTIATE_TEST_SUITE_P(FinishedOrNot, SkippedLaneTutorialTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Finished" : "Driving"; });

// The test level's introduction panel, as GameScene carries it.
class TestLevelTest : public TutorialTest {
protected:
    void SetUp() override {
        TutorialTest::SetUp();
        // Only stored here and run later, when the scene is set up, so panel_ must not be used
        // before startLevel().
        customizeScene = [this](World& w, GameplayManager& g) {
            panel_ = &addTextPanel(w, *g.testTutorialPanel);
            // The handler is found by its name, so the string has to match the manager's
            // skipTutorial.
            panel_->continueBtn->addComponent<Button>().addHandler(g, "skipTutorial");
        };
    }
    // Parts start inactive, so a part found active later was switched on by the panel's script.
    static TextTutorialPanelScript& addTextPanel(World& w, SceneObject& panel) {
        auto& p = panel.addComponent<TextTutorialPanelScript>();
        auto part = [&](const std::string& name) {
            SceneObject& o = w.createObject(name, &panel);
            o.setActive(false);
            return Ref<SceneObject>(&o);
        };
        p.title = part("Title");
        p.statement = part("Statement");
        p.continueBtn = part("Continue");
        for (int i = 0; i < 4; ++i) p.TestUIPanels.push_back(part("Page" + std::to_string(i)));
        return p;
    }
    TextTutorialPanelScript& panel() { return *panel_; }
    // Returns the state of all pages at once, so one comparison also catches a wrong extra page.
    std::vector<bool> pagesShown() {
        std::vector<bool> out;
        for (const auto& p : panel().TestUIPanels) out.push_back(p->activeSelf());
        return out;
    }

    Ref<TextTutorialPanelScript> panel_;
};

TEST_F(TestLevelTest, PanelShowsItsPageAndContinueControlThenContinueDrives) {
    level.test = true;
    level.storedLevel = 12;
    startLevel();
    EXPECT_TRUE(gm().testTutorialPanel->activeSelf());
    EXPECT_FALSE(driving());
    EXPECT_FALSE(script().isInvoking(&LevelScript::ReadyLevel));
    // Its stopping colliders go one a second.
    runToLevelTime(1.05);
    EXPECT_FALSE(script().obj[0]->activeSelf());
    EXPECT_TRUE(script().obj[1]->activeSelf());

    runToLevelTime(3.95);
    EXPECT_FALSE(panel().title->activeSelf());
    // Timeline checked from here: title and statement at 4 s, the level's page at 5 s, the
    // continue control at 10 s.
    runToLevelTime(4.1);
    EXPECT_TRUE(panel().title->activeSelf());
    EXPECT_TRUE(panel().statement->activeSelf());
    EXPECT_EQ(pagesShown(), (std::vector<bool>{false, false, false, false}));
    runToLevelTime(5.1);
    EXPECT_EQ(pagesShown(), (std::vector<bool>{false, true, false, false}));
    runToLevelTime(9.95);
    EXPECT_FALSE(panel().continueBtn->activeSelf());
    runToLevelTime(10.1);
    ASSERT_TRUE(panel().continueBtn->activeSelf());
    // The panel does not start driving when its sequence ends; it waits for the click.
    EXPECT_FALSE(driving());

    ASSERT_TRUE(panel().continueBtn->getComponent<Button>()->click());
    EXPECT_TRUE(driving());
    EXPECT_FALSE(gm().testTutorialPanel->activeSelf());
    EXPECT_TRUE(levelObject(0).activeSelf());
}

TEST_F(TestLevelTest, EachTestLevelHasItsOwnPage) {
    startLevel();
    struct Case {
        int storedLevel;
        int page;  // -1: none
    };
    // Multiples of six from 6 to 24 map to page level / 6 - 1, so 18 gives page 2. 7 is no
    // multiple, and 30 would give 4, past the last page, so both show none.
    const Case cases[] = {{6, 0}, {12, 1}, {18, 2}, {24, 3}, {7, -1}, {30, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("CurrentLevel " + std::to_string(c.storedLevel));
        store().setInt(keys::kCurrentLevel, c.storedLevel);
        SceneObject& o = world().createObject("Panel" + std::to_string(c.storedLevel));
        // Kept inactive while it is put together, so its sequence starts at setActive(true) with
        // the parts and the stored level in place.
        o.setActive(false);
        panel_ = &addTextPanel(world(), o);
        o.setActive(true);
        // advanceGame() counts from the present moment, so the three calls reach 4.95, 5.05 and
        // 10.05 s after this panel was activated.
        advanceGame(4.95);
        EXPECT_EQ(pagesShown(), (std::vector<bool>(4, false)));
        advanceGame(0.1);
        std::vector<bool> want(4, false);
        if (c.page >= 0) want[c.page] = true;
        EXPECT_EQ(pagesShown(), want);
        advanceGame(5.0);
        // Expected for levels without a page too, or the player could not leave the panel.
        EXPECT_TRUE(panel().continueBtn->activeSelf());
    }
}

TEST_F(TestLevelTest, ClosingThePanelEarlyStopsItsSequence) {
    level.test = true;
    level.storedLevel = 6;
    startLevel();
    runToLevelTime(2.0);
    // Closed at 2 s, before the title is due at 4 s; 11 s is past the last step at 10 s, so any
    // step that still ran would show.
    gm().testTutorialPanel->setActive(false);
    runToLevelTime(11.0);
    EXPECT_FALSE(panel().title->activeSelf());
    EXPECT_FALSE(panel().TestUIPanels[0]->activeSelf());
    EXPECT_FALSE(panel().continueBtn->activeSelf());
}

TEST_F(TutorialTest, LanePanelTextsFollowTheLevel) {
    customizeScene = [](World&, GameplayManager& g) {
        g.busCycleTutPanel->addComponent<BusCycleLevelsTutorial>();
    };
    startLevel();
    SceneObject& panel = *gm().busCycleTutPanel;
    panel.setActive(true);
    // One frame with the panel active lets the component get its link to the manager, which is
    // asserted below before its methods are called.
    world().frame(kStep);
    auto& texts = *panel.getComponent<BusCycleLevelsTutorial>();
    ASSERT_EQ(texts.gp.get(), &gm());

    struct Case {
        int storedLevel;
        size_t child;  // 0 bus lane text, 1 bicycle lane text, 2 the other one
    };
    for (const Case& c : {Case{22, 0}, Case{19, 1}, Case{20, 2}, Case{1, 2}}) {
        SCOPED_TRACE("CurrentLevel " + std::to_string(c.storedLevel));
        // Clears the case before: after level 22, child 0 would otherwise still be on and fail the
        // check for level 19.
        for (size_t i = 0; i < 3; ++i) panel.child(i)->setActive(false);
        store().setInt(keys::kCurrentLevel, c.storedLevel);
        texts.ActivateBusCyclePanelText();
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(panel.child(i)->activeSelf(), i == c.child) << i;
    }

    // Both are switched on by hand so that the call below has something to turn off. It hides the
    // text and changes the skip button's face from child 0 to child 1, but the panel itself goes
    // only with DeactiveBusCyclePanel().
    panel.child(0)->setActive(true);
    SceneObject& face = *laneSkipBtn().object().child(0);
    face.child(0)->setActive(true);
    texts.DeactiveBusCyclePanelText();
    EXPECT_FALSE(panel.child(0)->activeSelf());
    EXPECT_FALSE(face.child(0)->activeSelf());
    EXPECT_TRUE(face.child(1)->activeSelf());
    texts.DeactiveBusCyclePanel();
    EXPECT_FALSE(panel.activeSelf());
}

TEST_F(TutorialTest, TutorialPanelAnimatesAndSkips) {
    plainTutorial(8.0f);
    customizeScene = [](World& w, GameplayManager&) {
        SceneObject& p = w.createObject("TutPanel");
        auto controller = std::make_shared<AnimationController>();
        controller->parameterNames = {"start"};
        // Defaults pair with the names by position, so "start" begins as false and the first true
        // must come from activatepanel().
        controller->parameterDefaults = {false};
        AnimatorState idle;
        idle.name = "Idle";
        controller->states.push_back(idle);
        auto& anim = p.addComponent<Animator>();
        anim.setController(controller);
        p.addComponent<leveltutsScript>().panelanim = &anim;
    };
    startLevel();
    auto& tuts = comp<leveltutsScript>("TutPanel");
    Animator& anim = *tuts.panelanim;
    EXPECT_EQ(tuts.GM.get(), &gm());
    tuts.activatepanel();
    EXPECT_TRUE(anim.getBool("start"));
    tuts.deactivatePanel();
    EXPECT_FALSE(anim.getBool("start"));

    // At 2 s the 8 s delayed start is still pending, so finding it gone afterwards shows that this
    // skip cancelled it.
    runToLevelTime(2.0);
    tuts.CalledskipTutorial();
    EXPECT_TRUE(driving());
    EXPECT_FALSE(script().isInvoking(&LevelScript::ReadyLevel));
}

}  // namespace
}  // namespace rr
