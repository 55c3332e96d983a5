// Scene loads through a scene source: replace, additive, reload, persistent
// objects and the singleton pattern built on them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "engine/core/Singleton.h"

namespace rr::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Ticks a sequence and a repeating call every frame, to show its work lives or dies.
struct Busy : Probe {
    using Probe::Probe;
    int ticks = 0;
    int calls = 0;
    void start() override {
        Probe::start();
        startSequence(Tick());
        // With no delay and a period of one 60 Hz frame, Call() runs once per frame, so calls
        // should keep step with ticks.
        invokeRepeating(&Busy::Call, 0.0f, 1.0f / 60.0f);
    }
    void Call() { ++calls; }
    // Never ends by itself: it ticks once when started and once in each later frame until its
    // owner stops it.
    Sequence Tick() {
        for (;;) {
            ++ticks;
            co_await nextFrame();
        }
    }
};

struct Keeper : Busy {
    using Busy::Busy;
    // awake() runs inside addProbe() when the object is made outside a scene builder, so the move
    // is done before any later load.
    void awake() override {
        Busy::awake();
        world().makePersistent(&object());
    }
};

class SceneLoadTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Build indexes follow the order of these add() calls, counted from zero: Splash 0,
        // MainMenu 1, GameScene 2, Overlay 3. Tests compare by index, so add new scenes at the
        // end.
        scenes.add("Splash", [](World&, Scene&) {});
        scenes.add("MainMenu",
                   [](World& w, Scene&) { addProbe<Busy>(w.createObject("Menu"), "menu"); });
        scenes.add("GameScene", [](World& w, Scene&) {
            SceneObject& car = w.createObject("Car");
            addProbe<Busy>(car, "game");
            w.createObject("Wheel", &car);
        });
        scenes.add("Overlay", [](World& w, Scene&) { addProbe(w.createObject("Hud"), "overlay"); });
        world.setSceneSource(&scenes);
    }
    std::vector<std::string> sceneNames() const {
        std::vector<std::string> out;
        for (Scene* s : world.loadedScenes()) out.push_back(s->name);
        return out;
    }
    FakeScenes scenes;
};

TEST_F(SceneLoadTest, ReplaceLoadDestroysTheOldSceneAtTheNextFrameThenBuildsTheNewOne) {
    // The cone sits in a separate scene that a replace load must spare. loadedScenes() does not
    // list that scene, so the names checked below are just Persistent and GameScene.
    Scene& prefabs = world.createScene("Prefabs", -1, true);
    Ref<SceneObject> prefab(world.createObject("Cone", nullptr, &prefabs));
    world.loadScene("MainMenu");
    world.frames(3);
    Ref<SceneObject> menu(world.find("Menu"));
    ASSERT_TRUE(menu);

    world.loadScene(2);  // by build index
    EXPECT_TRUE(menu) << "nothing happens before the next frame";
    EXPECT_TRUE(world.isSceneLoaded("MainMenu"));
    const size_t mark = journal().mark();
    world.frame();

    // The whole exchange fits in one frame: the old objects are disabled and destroyed before a
    // new one wakes, and the new ones also start in that frame.
    EXPECT_THAT(entries(mark), ElementsAre("menu.onDisable", "menu.onDestroy", "game.awake",
                                           "game.onEnable", "game.start"));
    EXPECT_FALSE(menu);
    EXPECT_EQ(world.activeScene()->name, "GameScene");
    EXPECT_EQ(world.activeScene()->buildIndex, 2);
    EXPECT_THAT(sceneNames(), ElementsAre("Persistent", "GameScene"));
    EXPECT_TRUE(prefab) << "templates outlive every load";
    // Only the new scene's sequence and call are left.
    EXPECT_EQ(world.scheduler().runningCount(), 1u);
    EXPECT_EQ(world.scheduler().pendingCallCount(), 1u);
}

TEST_F(SceneLoadTest, AdditiveLoadAddsOnTopAtTheNextFrame) {
    world.loadScene("GameScene");
    world.frame();
    world.loadSceneAdditive("Overlay");
    EXPECT_FALSE(world.isSceneLoaded("Overlay"));
    const size_t mark = journal().mark();
    world.frame();
    EXPECT_THAT(entries(mark), ElementsAre("overlay.awake", "overlay.onEnable", "overlay.start"));
    EXPECT_THAT(sceneNames(), ElementsAre("Persistent", "GameScene", "Overlay"));
    EXPECT_EQ(world.activeScene()->name, "GameScene");
    std::vector<std::string> labels;
    for (Probe* p : world.findObjectsOfType<Probe>()) labels.push_back(p->label);
    EXPECT_THAT(labels, ElementsAre("game", "overlay")) << "searches go in load order";

    // A replace clears additive scenes as well, so GameScene and Overlay both go.
    world.loadScene("MainMenu");
    world.frame();
    EXPECT_THAT(sceneNames(), ElementsAre("Persistent", "MainMenu"));
    EXPECT_EQ(world.find("Hud"), nullptr);
}

TEST_F(SceneLoadTest, ReloadRebuildsTheActiveSceneByItsBuildIndex) {
    world.loadScene("GameScene");
    world.frame();
    // The rebuilt car has the same name, so a lookup could not tell the two apart. The Ref follows
    // the old object and reads false once that is gone.
    Ref<SceneObject> first(world.find("Car"));
    world.reloadActiveScene();
    const size_t mark = journal().mark();
    world.frame();
    EXPECT_EQ(scenes.builds("GameScene"), 2);
    EXPECT_FALSE(first);
    ASSERT_NE(world.find("Car/Wheel"), nullptr);
    EXPECT_EQ(world.activeScene()->buildIndex, 2);
    EXPECT_THAT(entries(mark), ElementsAre("game.onDisable", "game.onDestroy", "game.awake",
                                           "game.onEnable", "game.start"));
}

TEST_F(SceneLoadTest, PersistentObjectSurvivesEveryReplaceWithItsWork) {
    world.loadScene("MainMenu");
    world.frame();
    SceneObject& keeper = world.createObject("Keeper");
    Keeper& k = addProbe<Keeper>(keeper, "keeper");
    world.createObject("Child", &keeper);
    Ref<SceneObject> ref(keeper);
    EXPECT_EQ(keeper.scene(), &world.persistentScene());

    world.loadScene("GameScene");
    world.frame();
    world.reloadActiveScene();
    world.frame();
    world.loadScene("MainMenu");
    // This makes five frames in all. The keeper was added after frame 1, so it starts in frame 2
    // and ticks in frames 2, 3, 4 and 5.
    world.frames(2);

    ASSERT_TRUE(ref);
    EXPECT_EQ(keeper.childCount(), 1u);
    EXPECT_EQ(world.find("Keeper/Child"), keeper.child(0));
    EXPECT_EQ(journal().count("keeper.onDisable"), 0u);
    EXPECT_EQ(k.ticks, 4);  // frames 2 to 5: every frame since its start
    EXPECT_EQ(k.calls, 4);
    EXPECT_EQ(world.loadedScenes().front(), &world.persistentScene());

    // Asking for a child keeps its whole root.
    SceneObject& wheelOwner = *world.find("Menu");
    SceneObject& part = world.createObject("Part", &wheelOwner);
    // Passing the child moves Menu, the root above it, and writes a log line with the child's
    // path.
    world.makePersistent(&part);
    EXPECT_EQ(wheelOwner.scene(), &world.persistentScene());
    EXPECT_TRUE(logged({"makePersistent", "Menu/Part", "not a root"}));
}

struct Manager : Probe {
    using Probe::Probe;
    using Slot = SingletonSlot<Manager>;
    void awake() override {
        Probe::awake();
        // A rejected claim does not stop this copy at once: its object goes at the end of the
        // frame, so code after claim() and start() still run for it.
        Slot::claim(*this);
    }
};

TEST_F(SceneLoadTest, SingletonKeepsTheFirstCopyAndLaterCopiesRemoveThemselves) {
    // The slot is static and not tied to a world, so an instance left by an earlier test could
    // otherwise win the claim.
    Manager::Slot::reset();
    // Captured by reference, so each build of Hub takes the next number: the first load makes
    // manager1, the return to Hub manager2 and the reload manager3.
    int made = 0;
    scenes.add("Hub", [&made](World& w, Scene&) {
        SceneObject& o = w.createObject("Manager");
        addProbe<Manager>(o, "manager" + std::to_string(++made));
        w.createObject("Helper", &o);
    });
    auto managers = [&] {
        int n = 0;
        world.forEachObject([&](SceneObject& o) { n += o.name() == "Manager"; });
        return n;
    };

    world.loadScene("Hub");
    world.frame();
    Manager* first = Manager::Slot::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->label, "manager1");
    EXPECT_EQ(first->object().scene(), &world.persistentScene());

    world.loadScene("GameScene");
    world.frame();
    world.loadScene("Hub");
    world.frame();  // frame 3: the second copy wakes, starts and goes at its end

    EXPECT_THAT(journal().framesOf("manager2.start"), ElementsAre(3));
    EXPECT_THAT(journal().framesOf("manager2.onDestroy"), ElementsAre(3));
    EXPECT_EQ(Manager::Slot::instance(), first);
    EXPECT_EQ(managers(), 1);
    EXPECT_EQ(journal().count("manager1.onDestroy"), 0u);

    world.reloadActiveScene();
    world.frame();
    EXPECT_EQ(managers(), 1);
    EXPECT_EQ(Manager::Slot::instance(), first);

    // Claiming again is harmless; once the instance is gone the slot reads null.
    EXPECT_TRUE(Manager::Slot::claim(*first));
    world.destroy(&first->object());
    world.frame();
    EXPECT_EQ(Manager::Slot::instance(), nullptr);
}

TEST_F(SceneLoadTest, SingletonFoundInTheScenesIsRegisteredOnFirstAsk) {
    SingletonSlot<Busy>::reset();
    world.loadScene("MainMenu");
    world.frame();
    Busy* menu = world.findObjectOfType<Busy>();
    // The slot is empty here, so the call searches the world, registers what it finds and makes it
    // persistent.
    EXPECT_EQ(SingletonSlot<Busy>::findOrRegister(world), menu);
    EXPECT_EQ(SingletonSlot<Busy>::instance(), menu);
    EXPECT_EQ(menu->object().scene(), &world.persistentScene());
    // GameScene brings its own Busy on Car, so there are now two candidates and the answer must
    // stay with the registered one.
    world.loadScene("GameScene");
    world.frame();
    EXPECT_EQ(SingletonSlot<Busy>::findOrRegister(world), menu) << "the registered one survives";
    SingletonSlot<Busy>::reset();
}

TEST_F(SceneLoadTest, BadLoadsAreClearErrors) {
    // Unknown names, and indexes outside the registered 0 to 3, throw at the call itself and must
    // leave nothing queued.
    EXPECT_THROW(world.loadScene("Nowhere"), ContentError);
    EXPECT_THROW(world.loadScene(42), ContentError);
    EXPECT_THROW(world.loadSceneAdditive("Nowhere"), ContentError);
    EXPECT_FALSE(world.hasPendingLoads());

    scenes.add("Broken", [](World& w, Scene&) {
        addProbe(w.createObject("Half"), "half");
        throw ContentError("Broken.json: Half: unknown component 'Wheeel'");
    });
    // The name is known, so the request is accepted. The builder runs in the next frame and its
    // exception comes out of frame().
    world.loadScene("Broken");
    EXPECT_THROW(world.frame(), ContentError);
    EXPECT_EQ(world.sceneByName("Broken"), nullptr);
    // Half already existed when the builder threw, so the failed load has to remove it. Waking
    // waits until the builder has returned, which is why the journal stays empty.
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_THAT(entries(), IsEmpty()) << "nothing of a half-built scene woke";
}

}  // namespace
}  // namespace rr::test
