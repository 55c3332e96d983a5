// The shared result and pause panels (driving and parking scenes) and the
// driving scene's instruction message panel.

#include <gtest/gtest.h>

#include <limits>

#include "DrivingFixture.h"
#include "game/panels/ParkingPanelHost.h"

namespace rr {
namespace {

// Stands in for the parking controller behind a panel's parkingManager.
class FakeParkingController : public Component, public ParkingPanelHost {
public:
    // Plain values that a test sets before opening a panel and reads afterwards. The last level is
    // levels - 1, so with 5 entries level 2 is not the last and level 4 is.
    int level = 2;
    int levels = 5;  // entry 0 unused: levels 1 to 4
    int score = 100;
    int chances = 3;
    int chancesLeft = 2;
    // Set through setPanelGearBool. It is separate from gm().gearBool, so a test can tell which
    // controller a panel has spoken to.
    bool gearBool = false;

    int panelCurrentLevel() const override { return level; }
    int panelLevelCount() const override { return levels; }
    int panelScore() const override { return score; }
    void setPanelScore(int s) override { score = s; }
    int panelChances() const override { return chances; }
    int panelChancesLeft() const override { return chancesLeft; }
    void setPanelGearBool(bool forward) override { gearBool = forward; }
};

// Put into each label before its panel opens; finding it there afterwards shows that the panel
// wrote nothing to that label.
constexpr const char* kUntouched = "--";

// Builds panels by hand on top of a started driving level, so that each can be linked to the
// driving controller, the parking one, neither or both. A panel is created inactive, gets its
// links and parts, and is then opened with open().
class PanelsTest : public test::DrivingFixture {
protected:
    // Neither and Both are the unclear cases, in which a panel cannot tell which controller it
    // serves and leaves out the steps that depend on one.
    enum class Host { Driving, Parking, Neither, Both };

    void SetUp() override {
        DrivingFixture::SetUp();
        startLevel();
        // Exists beside the real driving controller in every test; a hand-built panel is linked to
        // it only when setHosts() is told so.
        parking_ = &world().createObject("ParkingManager").addComponent<FakeParkingController>();
    }

    FakeParkingController& parking() { return *parking_; }
    // Writes both references each time, an empty one for a controller that is not wanted, so the
    // outcome rests on the host value alone.
    void setHosts(Ref<GameplayManager>& gameManager, Ref<Component>& parkingManager, Host host) {
        const bool driving = host == Host::Driving || host == Host::Both;
        const bool parked = host == Host::Parking || host == Host::Both;
        gameManager = driving ? Ref<GameplayManager>(&gm()) : Ref<GameplayManager>();
        parkingManager = parked ? Ref<Component>(parking_.get()) : Ref<Component>();
    }
    // Makes a driving level the last one (true) or not, for either controller.
    void onLastLevel(bool last) {
        // Entry 0 of the level list is unused, so the last level is the count minus one: parking
        // with 5 entries ends at level 4. Otherwise both controllers stand on level 2.
        gm().currentLevel = last ? levelCount - 1 : 2;
        parking().level = last ? parking().levels - 1 : 2;
    }

    // The running number keeps the names of several panels in one test apart. The object stays
    // inactive until open(), so a panel cannot start with half of its fields set.
    SceneObject& panelObject(const std::string& name) {
        SceneObject& o = world().createObject(name + std::to_string(++panels_));
        o.setActive(false);
        return o;
    }
    SceneObject& part(SceneObject& panel, const std::string& name, bool active = true) {
        SceneObject& o = world().createObject(name, &panel);
        o.setActive(active);
        return o;
    }
    Text& label(SceneObject& panel, const std::string& name) {
        Text& t = part(panel, name).addComponent<Text>();
        t.text = kUntouched;
        return t;
    }
    // Leaves sceneNo alone, because this panel works it out from its links when it starts: 1 for
    // driving, 2 for parking, 0 when that is unclear.
    CompletePanelScript& completePanel(Host host) {
        SceneObject& o = panelObject("Complete");
        auto& p = o.addComponent<CompletePanelScript>();
        setHosts(p.gameManager, p.parkingManager, host);
        p.nxtBtn = &part(o, "Next");
        p.levelCoins = &label(o, "LevelCoins");
        p.seatBeltCoins = &label(o, "SeatBeltCoins");
        p.totalCoins = &label(o, "TotalCoins");
        return p;
    }
    FailPanelScript& failPanel(Host host) {
        SceneObject& o = panelObject("Fail");
        auto& p = o.addComponent<FailPanelScript>();
        setHosts(p.gameManager, p.parkingManager, host);
        p.skipLvlBtn = &part(o, "SkipLevel");
        // Starts hidden, so that a test can see the moment at which the panel shows it.
        p.msgBox = &part(o, "MsgBox", false);
        p.totalCoins = &label(o, "TotalCoins");
        return p;
    }
    // The scene number is handed in here, whereas a complete panel finds its own when it starts.
    PausePanelScript& pausePanel(Host host, int sceneNo) {
        SceneObject& o = panelObject("Pause");
        auto& p = o.addComponent<PausePanelScript>();
        setHosts(p.gameManager, p.parkingManager, host);
        p.sceneNo = sceneNo;
        p.skipLevelBtn = &part(o, "SkipLevel");
        p.controlsSettings = &part(o, "ControlsSettings");
        // Each picture begins with a sprite that is none of the panel's four, so a picture the
        // panel did not draw can be recognised later.
        for (Ref<Image>* img :
             {&p.buttonControl, &p.steeringControl, &p.autoGearBtn, &p.manualGearBtn}) {
            *img = &part(o, "Choice").addComponent<Image>();
            (*img)->setSprite("ui/authored");
        }
        p.controlsSelectedSprite = SpriteHandle{"ui/selected"};
        p.controlsDeselectedSprite = SpriteHandle{"ui/deselected"};
        p.selectedGearBtnSprite = SpriteHandle{"ui/gearSelected"};
        p.deselectedGearBtnSprite = SpriteHandle{"ui/gearDeselected"};
        return p;
    }
    // Opens a panel: its start runs at the next frame.
    void open(Component& panel) {
        panel.object().setActive(true);
        world().frame(kStep);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its
        // own checks.
        ASSERT_TRUE(panel.started());
    }
    int balance() { return store().getInt(keys::kTotalPoints); }

    Ref<FakeParkingController> parking_;
    int panels_ = 0;
};

// ---- complete panel ----

TEST_F(PanelsTest, CompletePanelPaysLevelCoinsSeatBeltAndCompletion) {
    struct Case {
        int score;
        bool belt;
        const char* levelText;
        const char* beltText;
        int paid;
    };
    // The payment is the level score, plus 20 for the belt, plus 100 for completing: 50 + 20 + 100
    // = 170. A negative score is taken off, as in -30 + 20 + 100 = 90. Without the belt the label
    // reads "00", not "0".
    const Case cases[] = {
        {50, true, "50", "20", 170},
        {50, false, "50", "00", 150},
        {-30, true, "-30", "20", 90},
        {0, false, "0", "00", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score) + (c.belt ? ", belt on" : ", belt off"));
        store().setInt(keys::kTotalPoints, 1000);
        gm().gameCurrentScore = c.score;
        gm().seatBeltBool = c.belt;
        CompletePanelScript& p = completePanel(Host::Driving);
        open(p);
        EXPECT_EQ(p.sceneNo, 1);
        EXPECT_EQ(balance(), 1000 + c.paid);
        EXPECT_EQ(p.levelCoins->text, c.levelText);
        EXPECT_EQ(p.seatBeltCoins->text, c.beltText);
        EXPECT_EQ(p.totalCoins->text, std::to_string(1000 + c.paid));
        // It pays when it opens, once.
        p.object().setActive(false);
        open(p);
        EXPECT_EQ(balance(), 1000 + c.paid);
    }
}

TEST_F(PanelsTest, FinishedLevelOpensTheCompletePanelThatPaysAndTakesTheExtraCoins) {
    store().setInt(keys::kTotalPoints, 1000);
    gm().gameCurrentScore = 50;
    gm().SeatBeltFun();  // fastened: credits and closes rule 21 at once
    // Fastening the belt changes the level score too, so the score is read after it rather than
    // taken as 50. The 20 paid by the complete panel come on top.
    const int score = gm().gameCurrentScore;
    gm().MissionComplete();
    // The panel is open and started by 2.1 s after the level was completed, so game time has to
    // run before its labels are read.
    advanceGame(2.1);
    CompletePanelScript& p = *gm().missionCompleteScript;
    ASSERT_TRUE(p.object().activeSelf());
    ASSERT_TRUE(p.started());
    EXPECT_EQ(balance(), 1000 + score + 20 + 100);
    EXPECT_EQ(p.levelCoins->text, std::to_string(score));

    gm().GiveHundredExtraCoins();
    // The 220 are 20 for the belt, 100 for completing and the 100 extra coins. The extra coins
    // also raise the level label, which is why it is expected to grow by 100 as well.
    EXPECT_EQ(balance(), 1000 + score + 220);
    EXPECT_EQ(p.levelCoins->text, std::to_string(score + 100));
    EXPECT_EQ(p.totalCoins->text, std::to_string(1000 + score + 220));
}

TEST_F(PanelsTest, CompletePanelWithoutOneClearControllerPaysOnlyTheHundred) {
    for (Host host : {Host::Neither, Host::Both}) {
        SCOPED_TRACE(host == Host::Neither ? "neither" : "both");
        store().setInt(keys::kTotalPoints, 1000);
        gm().gameCurrentScore = 50;
        gm().seatBeltBool = true;
        // With one clear controller the last level would hide the next button. Seeing it shown
        // below proves that the panel followed neither of the two.
        onLastLevel(true);
        CompletePanelScript& p = completePanel(host);
        open(p);
        EXPECT_EQ(p.sceneNo, 0);
        EXPECT_EQ(balance(), 1100);
        EXPECT_EQ(p.levelCoins->text, kUntouched);
        EXPECT_EQ(p.seatBeltCoins->text, kUntouched);
        EXPECT_EQ(p.totalCoins->text, "1100");
        EXPECT_TRUE(p.nxtBtn->activeSelf());
        // A parking panel writes its scaled coins back into the score, so an unchanged 100 shows
        // that this step was left out.
        EXPECT_EQ(parking().score, 100);
    }
}

TEST_F(PanelsTest, NextButtonIsHiddenOnTheLastLevel) {
    for (Host host : {Host::Driving, Host::Parking}) {
        for (bool last : {false, true}) {
            SCOPED_TRACE(std::string(host == Host::Driving ? "driving" : "parking") +
                         (last ? ", last level" : ", not last"));
            onLastLevel(last);
            // Each pairing needs a new panel, because the button is decided in start, which runs
            // once per panel.
            CompletePanelScript& p = completePanel(host);
            open(p);
            EXPECT_EQ(p.nxtBtn->activeSelf(), !last);
        }
    }
}

TEST_F(PanelsTest, ParkingLevelCoinsAreScaledByTheChancesLeft) {
    struct Case {
        int score, chances, left, paid;
    };
    // The division comes before the multiplication: 100 / 3 = 33, and 33 * 3 = 99, where
    // multiplying first would give 100. Negative scores truncate towards zero, so -50 / 3 = -16.
    // Zero chances must pay 0 without dividing.
    const Case cases[] = {
        {100, 3, 2, 66},  // 100 / 3 = 33 per chance left, truncated
        {100, 3, 3, 99},  {100, 4, 0, 0},
        {100, 0, 2, 0},  // a level that allows no hit pays no level coins
        {-50, 3, 1, -16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.score) + " with " + std::to_string(c.left) + " of " +
                     std::to_string(c.chances) + " chances left");
        store().setInt(keys::kTotalPoints, 1000);
        parking().score = c.score;
        parking().chances = c.chances;
        parking().chancesLeft = c.left;
        CompletePanelScript& p = completePanel(Host::Parking);
        open(p);
        EXPECT_EQ(p.sceneNo, 2);
        // The scaled coins replace the controller's score, so a row has to set the score anew;
        // otherwise it would scale an amount that was already scaled.
        EXPECT_EQ(parking().score, c.paid);
        EXPECT_EQ(balance(), 1000 + c.paid + 100);
        EXPECT_EQ(p.levelCoins->text, std::to_string(c.paid));
        EXPECT_EQ(p.seatBeltCoins->text, kUntouched);  // no seat belt in parking
        EXPECT_EQ(p.totalCoins->text, std::to_string(1000 + c.paid + 100));
    }
    // The extra-coins reward refreshes the labels from the parking score.
    CompletePanelScript& p = completePanel(Host::Parking);
    open(p);
    parking().score = 250;
    store().setInt(keys::kTotalPoints, 4321);
    // Copies the current values into the labels without scaling or paying again: 250 appears as
    // 250 although only 1 of 3 chances is left.
    p.UpdateCoins();
    EXPECT_EQ(p.levelCoins->text, "250");
    EXPECT_EQ(p.totalCoins->text, "4321");
}

TEST_F(PanelsTest, BalanceStaysInsideTheStoredRange) {
    // Leaves room for 50 more, while the level score and the completion alone pay 200. The sum
    // would overflow 32 bits, so the balance has to stop at the maximum.
    store().setInt(keys::kTotalPoints, std::numeric_limits<int32_t>::max() - 50);
    gm().gameCurrentScore = 100;
    open(completePanel(Host::Driving));
    EXPECT_EQ(balance(), std::numeric_limits<int32_t>::max());
}

// ---- fail panel ----

TEST_F(PanelsTest, FailPanelOffersTheSkipAndItsMessageExceptOnTheLastLevel) {
    struct Case {
        Host host;
        bool last;
        bool skipShown;
        bool message;
    };
    // Only a single linked controller standing on its last level hides the skip button. The
    // message needs a single controller as well, so Neither and Both keep the button but never
    // show the message.
    const Case cases[] = {
        {Host::Parking, false, true, true}, {Host::Parking, true, false, false},
        {Host::Driving, false, true, true}, {Host::Driving, true, false, false},
        {Host::Neither, true, true, false}, {Host::Both, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("host " + std::to_string(static_cast<int>(c.host)) +
                     (c.last ? ", last level" : ""));
        store().setInt(keys::kTotalPoints, 777);
        onLastLevel(c.last);
        FailPanelScript& p = failPanel(c.host);
        open(p);
        EXPECT_EQ(p.skipLvlBtn->activeSelf(), c.skipShown);
        EXPECT_EQ(p.totalCoins->text, "777");
        // The message is due two seconds after the panel starts, so it is looked for at about 1.9
        // s and again at about 2.1 s.
        advanceGame(1.9);
        EXPECT_FALSE(p.msgBox->activeSelf());
        advanceGame(0.2);
        EXPECT_EQ(p.msgBox->activeSelf(), c.message);
    }
}

// ---- pause panel ----

TEST_F(PanelsTest, PausePanelShowsTheStoredChoices) {
    PausePanelScript& p = *gm().pauseScript;
    // Stored before the panel opens, because the panel reads the choices as it starts. Layout 2 is
    // steering and 1 is buttons; gear 1 is manual and 0 is automatic.
    store().setInt(keys::kControlSettings, 2);
    store().setInt(keys::kAutoGear, 1);
    gm().Pause();
    world().frame(kStep);
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.buttonControl->sprite.path, "ui/deselected");
    EXPECT_EQ(p.steeringControl->sprite.path, "ui/selected");
    EXPECT_EQ(p.autoGearBtn->sprite.path, "ui/gearDeselected");
    EXPECT_EQ(p.manualGearBtn->sprite.path, "ui/gearSelected");
    EXPECT_TRUE(p.skipLevelBtn->activeSelf());

    store().setInt(keys::kControlSettings, 1);
    store().setInt(keys::kAutoGear, 0);
    // Once the panel has started, these two calls redraw it from the store: the first the layout
    // pair, the second the gear pair.
    p.ControleBtnsSetting();
    p.GearAutoManual();
    EXPECT_EQ(p.buttonControl->sprite.path, "ui/selected");
    EXPECT_EQ(p.steeringControl->sprite.path, "ui/deselected");
    EXPECT_EQ(p.autoGearBtn->sprite.path, "ui/gearSelected");
    EXPECT_EQ(p.manualGearBtn->sprite.path, "ui/gearDeselected");

    // A gear value the panel does not know leaves its pictures alone.
    store().setInt(keys::kAutoGear, 2);
    p.GearAutoManual();
    EXPECT_EQ(p.autoGearBtn->sprite.path, "ui/gearSelected");
}

TEST_F(PanelsTest, ChoosingManualTwiceStoresItOnce) {
    PausePanelScript& p = pausePanel(Host::Driving, 1);
    open(p);
    store().setInt(keys::kAutoGear, 0);
    gm().gearBool = false;
    // Choices 3 and 4 pick the automatic and the manual gears, stored as 0 and 1.
    p.ChangeControlSettings(4);
    EXPECT_EQ(store().getInt(keys::kAutoGear), 1);
    EXPECT_TRUE(gm().gearBool);  // manual starts in the forward gear
    EXPECT_EQ(p.manualGearBtn->sprite.path, "ui/gearSelected");

    // Cleared by hand so that the repeated choice can be seen to do nothing; applying manual again
    // would set the flag back to true.
    gm().gearBool = false;
    p.ChangeControlSettings(4);  // already manual: nothing
    EXPECT_EQ(store().getInt(keys::kAutoGear), 1);
    EXPECT_FALSE(gm().gearBool);

    p.ChangeControlSettings(3);
    EXPECT_EQ(store().getInt(keys::kAutoGear), 0);
    EXPECT_FALSE(gm().gearBool);
    EXPECT_EQ(p.autoGearBtn->sprite.path, "ui/gearSelected");
    // Choosing automatic again must not flip the stored value back to manual.
    p.ChangeControlSettings(3);
    EXPECT_EQ(store().getInt(keys::kAutoGear), 0);
}

TEST_F(PanelsTest, ControlLayoutChoiceFlipsOnlyOnTheOtherChoice) {
    PausePanelScript& p = pausePanel(Host::Driving, 1);
    open(p);
    store().setInt(keys::kControlSettings, 1);
    // The layout is already 1, so the choice must leave it alone; a plain toggle would turn it
    // into 2 here.
    p.ChangeControlSettings(1);
    EXPECT_EQ(store().getInt(keys::kControlSettings), 1);
    p.ChangeControlSettings(2);
    EXPECT_EQ(store().getInt(keys::kControlSettings), 2);
    EXPECT_EQ(p.steeringControl->sprite.path, "ui/selected");
    p.ChangeControlSettings(2);
    EXPECT_EQ(store().getInt(keys::kControlSettings), 2);
    p.ChangeControlSettings(1);
    EXPECT_EQ(store().getInt(keys::kControlSettings), 1);
    EXPECT_EQ(p.buttonControl->sprite.path, "ui/selected");
    // Numbers outside 1 to 4 belong to no choice and must change neither the layout nor the gear.
    for (int other : {0, 5, -1}) p.ChangeControlSettings(other);
    EXPECT_EQ(store().getInt(keys::kControlSettings), 1);
    EXPECT_EQ(store().getInt(keys::kAutoGear), 0);
}

TEST_F(PanelsTest, ParkingPausePanelSetsTheParkingControllersGear) {
    store().setInt(keys::kAutoGear, 0);
    gm().gearBool = false;
    PausePanelScript& p = pausePanel(Host::Parking, 2);
    open(p);
    p.ChangeControlSettings(4);
    EXPECT_EQ(store().getInt(keys::kAutoGear), 1);
    // The forward gear goes to the controller the panel is linked to. The driving controller lives
    // in the same world and must keep its false.
    EXPECT_TRUE(parking().gearBool);
    EXPECT_FALSE(gm().gearBool);
}

TEST_F(PanelsTest, SteeringModeHidesTheLayoutChoice) {
    // Has to be stored before the panel starts. In mode 3 the layout block is hidden and its two
    // pictures are not drawn at all, so they keep the sprite they were built with.
    store().setInt(keys::kMode, 3);
    PausePanelScript& p = pausePanel(Host::Parking, 2);
    open(p);
    EXPECT_FALSE(p.controlsSettings->activeSelf());
    EXPECT_EQ(p.buttonControl->sprite.path, "ui/authored");
    EXPECT_EQ(p.steeringControl->sprite.path, "ui/authored");
    EXPECT_EQ(p.autoGearBtn->sprite.path, "ui/gearSelected");  // the gear choice stays
}

TEST_F(PanelsTest, PausePanelHidesTheSkipOnTheLastLevel) {
    struct Case {
        Host host;
        bool last;
        bool skipShown;
    };
    // On the last level the button goes only when exactly one controller is linked. Every row
    // passes scene number 1, so the parking row also shows that the link decides here and not the
    // number.
    const Case cases[] = {{Host::Driving, true, false},
                          {Host::Driving, false, true},
                          {Host::Parking, true, false},
                          {Host::Neither, true, true},
                          {Host::Both, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("host " + std::to_string(static_cast<int>(c.host)) +
                     (c.last ? ", last level" : ""));
        onLastLevel(c.last);
        PausePanelScript& p = pausePanel(c.host, 1);
        open(p);
        EXPECT_EQ(p.skipLevelBtn->activeSelf(), c.skipShown);
    }
}

// ---- message panel ----

TEST_F(PanelsTest, MessagePanelShowsThePlayersTextAndEndsTheSlowMotion) {
    MsgPanelScript& msg = comp<MsgPanelScript>("Canvas/MsgPanel");
    // The text number is the index of the panel text to show, so 3 must switch on entry 3.
    player().textNo = 3;
    // The same slow motion that a message zone starts. Hiding the text has to bring the scale back
    // to 1, or the game would stay slow after the message.
    world().setTimeScale(0.05f);
    gm().msgPanel->setActive(true);
    world().frame(kStep);
    ASSERT_TRUE(msg.started());
    // The test links neither of these; the panel finds the controller and the player itself when
    // it starts.
    EXPECT_EQ(msg.gp.get(), &gm());
    EXPECT_EQ(msg.pscrit.get(), &player());

    msg.ShowTextMsg();
    EXPECT_TRUE(msg.msgPanelTexts[3]->activeSelf());
    msg.ShowBoundary();
    EXPECT_TRUE(msg.boundary->activeSelf());
    msg.HideBoundary();
    EXPECT_FALSE(msg.boundary->activeSelf());
    msg.HideTextMsg();
    EXPECT_FALSE(msg.msgPanelTexts[3]->activeSelf());
    EXPECT_EQ(world().timeScale(), 1.0f);
    msg.DeactivePanel();
    EXPECT_FALSE(gm().msgPanel->activeSelf());

    // A text number the panel has no text for shows nothing, and closing
    // still ends the slow motion.
    for (int textNo : {10, -1}) {
        player().textNo = textNo;
        world().setTimeScale(0.05f);
        msg.ShowTextMsg();
        for (const auto& t : msg.msgPanelTexts) EXPECT_FALSE(t->activeSelf()) << t->name();
        msg.HideTextMsg();
        EXPECT_EQ(world().timeScale(), 1.0f);
    }
}

}  // namespace
}  // namespace rr
