// The shared panels' top: it hands the scene's controller to the result and
// pause panels and sends the panels' exits on to that controller.

#include <gtest/gtest.h>

#include "game/panels/LevelPanels.h"
#include "game/panels/ParkingPanelHost.h"
#include "tests/game/driving/DrivingFixture.h"

namespace rr {
namespace {

// A parking controller as far as the panels see it, counting the exits.
class CountingParkingHost : public Component, public ParkingPanelHost {
public:
    int restarts = 0;
    // Holds the argument of the latest Next call. 0 means that none has arrived, so the test sends
    // 2 to tell the two apart.
    int lastNext = 0;

    int panelCurrentLevel() const override { return 1; }
    int panelLevelCount() const override { return 3; }
    int panelScore() const override { return 0; }
    void setPanelScore(int) override {}
    int panelChances() const override { return 0; }
    int panelChancesLeft() const override { return 0; }
    void setPanelGearBool(bool) override {}

    void Restart() { ++restarts; }
    void Next(int a) { lastNext = a; }

    // Restart and Next are the operations registered by name. GoToMainMenu is not among them, and
    // the missing-exit check further down depends on that.
    static void describe(TypeBuilder<CountingParkingHost>& t) {
        t.op("Restart", &CountingParkingHost::Restart).op("Next", &CountingParkingHost::Next);
    }
};

class LevelPanelsTest : public test::DrivingFixture {
protected:
    void SetUp() override {
        DrivingFixture::SetUp();
        // Registered before a test adds the component, so that its described operations are known
        // by the time an exit is sent on.
        TypeRegistry::global().add<CountingParkingHost>("CountingParkingHost");
        startLevel();
    }

    struct Built {
        LevelPanels* top;
        CompletePanelScript* complete;
        FailPanelScript* fail;
        PausePanelScript* pause;
    };
    // The prefab's shape: the top and its three scripted panels (inactive,
    // as authored), woken by switching the top on.
    Built build(Component* controller) {
        SceneObject& top = world().createObject("Panels");
        // Switched off before the first component goes on, so that nothing wakes while the
        // controller and the three panels are still missing. The top hands the controller on when
        // it is switched on, so a panel added after the final setActive(true) would miss the
        // hand-over.
        top.setActive(false);
        Built b{&top.addComponent<LevelPanels>(), nullptr, nullptr, nullptr};
        b.top->controller = Ref<Component>(controller);
        auto panel = [&](const char* name) -> SceneObject& {
            SceneObject& o = world().createObject(name, &top);
            o.setActive(false);
            return o;
        };
        b.complete = &panel("CompletePanel").addComponent<CompletePanelScript>();
        b.fail = &panel("FailPanel").addComponent<FailPanelScript>();
        b.pause = &panel("PausePanel").addComponent<PausePanelScript>();
        top.setActive(true);
        return b;
    }
};

TEST_F(LevelPanelsTest, TheDrivingControllerIsHandedToEveryPanelAndGetsTheExits) {
    Built b = build(&gm());
    EXPECT_EQ(b.complete->gameManager.get(), &gm());
    EXPECT_EQ(b.fail->gameManager.get(), &gm());
    EXPECT_EQ(b.pause->gameManager.get(), &gm());
    EXPECT_EQ(b.complete->parkingManager.get(), nullptr);
    // sceneNo follows from the kind of controller: 1 for the driving one here, 2 for the parking
    // one in the next test.
    EXPECT_EQ(b.pause->sceneNo, 1);

    // Compared with the value before the call, so the check holds whatever level the fixture
    // stored. Next(1) on the top reaches gm(), which moves the key on by one.
    const int level = store().getInt(keys::kCurrentLevel);
    b.top->Next(1);
    EXPECT_EQ(store().getInt(keys::kCurrentLevel), level + 1);
}

TEST_F(LevelPanelsTest, AParkingControllerIsHandedOnAsTheParkingHost) {
    auto& host = world().createObject("ParkingManager").addComponent<CountingParkingHost>();
    // The host goes in as a plain Component. The top has to recognise it as a parking host and
    // fill parkingManager, leaving gameManager empty.
    Built b = build(&host);
    EXPECT_EQ(b.complete->parkingManager.get(), &host);
    EXPECT_EQ(b.fail->parkingManager.get(), &host);
    EXPECT_EQ(b.pause->parkingManager.get(), &host);
    EXPECT_EQ(b.pause->gameManager.get(), nullptr);
    EXPECT_EQ(b.pause->sceneNo, 2);

    b.top->Restart();
    b.top->Next(2);
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(host.lastNext, 2);
    // An exit the controller does not have is a logged warning, not a crash.
    b.top->GoToMainMenu();
    EXPECT_TRUE(logged({"GoToMainMenu"}, LogLevel::Warning));
}

TEST_F(LevelPanelsTest, AuthoredChoicesStayAndNoControllerLeavesTheButtonsInert) {
    SceneObject& top = world().createObject("Panels");
    top.setActive(false);
    auto& panels = top.addComponent<LevelPanels>();
    SceneObject& pauseObject = world().createObject("PausePanel", &top);
    pauseObject.setActive(false);
    auto& pause = pauseObject.addComponent<PausePanelScript>();
    pause.sceneNo = 1;
    auto& host = world().createObject("Other").addComponent<CountingParkingHost>();
    // A parking host together with sceneNo 1 is a pair the top would not choose itself, since it
    // gives a parking controller 2. Overwriting either value would therefore show.
    pause.parkingManager = Ref<Component>(&host);
    top.setActive(true);
    EXPECT_TRUE(logged({"no level controller"}, LogLevel::Warning));
    EXPECT_EQ(pause.parkingManager.get(), &host);
    EXPECT_EQ(pause.sceneNo, 1);

    // With no controller to send them to, both exits return without effect and the stored level
    // keeps its value.
    const int level = store().getInt(keys::kCurrentLevel);
    panels.Next(1);
    panels.Restart();
    EXPECT_EQ(store().getInt(keys::kCurrentLevel), level);
}

}  // namespace
}  // namespace rr
