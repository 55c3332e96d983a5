// destroy(): marked now, removed at the end of the frame, harmless to repeat.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

namespace rr::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Checks when destroyed objects and components really go, and which callbacks they get on the way
// out. Probe components write each callback to the shared journal with its frame number; a test
// marks something for destruction, runs frames so that the removal happens, then compares the
// journal, the handles and the object count with what it expects. The journal outlives a world, so
// callbacks made while a world is torn down can be read afterwards.
class DestroyTest : public CoreTest {};

// Looks for the object by name in its update and late update.
struct Watcher : Component {
    // One entry per phase in which the name lookup still succeeded, so two for each full frame the
    // victim is present.
    std::vector<std::string> sawIn;
    void update() override { look("update"); }
    void lateUpdate() override { look("lateUpdate"); }
    void look(const char* phase) {
        if (world().find("Victim")) sawIn.push_back(phase);
    }
};

// Creation order matters here: Director comes before Victim and After, so in frame 3 the destroy
// call precedes the victim's own update and the watcher's lookups. Both must still work on an
// object that is already marked.
TEST_F(DestroyTest, DestroyedObjectLivesOnUntilTheEndOfTheFrame) {
    SceneObject& director = world.createObject("Director");
    Script& script = director.addComponent<Script>();
    SceneObject& victim = world.createObject("Victim");
    addProbe<Ticker>(victim, "victim");
    SceneObject& after = world.createObject("After");
    Watcher& watcher = after.addComponent<Watcher>();
    Ref<SceneObject> ref(victim);
    Ref<Ticker> comp(victim.getComponent<Ticker>());
    const size_t before = world.objectCount();
    script.at(3, [&] {
        world.destroy(&victim);
        EXPECT_TRUE(victim.isBeingDestroyed());
    });
    world.frames(3);

    // The frame filter drops awake, onEnable and start from earlier frames. The update after the
    // mark still runs, and the switch-off and destruction follow lateUpdate.
    EXPECT_THAT(entries(0, 3), ElementsAre("victim.update", "victim.lateUpdate", "victim.onDisable",
                                           "victim.onDestroy"));
    // Three frames of two lookups each make 6; losing the victim at the moment of the call would
    // leave 4.
    EXPECT_EQ(watcher.sawIn.size(), 6u) << "later components saw it all through frame 3";
    EXPECT_FALSE(ref);
    EXPECT_FALSE(comp);
    EXPECT_EQ(world.find("Victim"), nullptr);
    EXPECT_EQ(world.objectCount(), before - 1);
    EXPECT_THROW(ref->name(), NullRefError);

    world.frames(2);
    EXPECT_THAT(entries(0, 4), IsEmpty());
}

TEST_F(DestroyTest, DestroyingTwiceOrAlongWithAnAncestorIsHarmless) {
    struct Case {
        const char* what;
        std::function<void(World&, SceneObject& parent, SceneObject& child)> act;
    };
    // Each case ends with both objects marked, directly or through the parent, so one set of
    // checks fits them all.
    const Case cases[] = {
        {"object twice",
         [](World& w, SceneObject& p, SceneObject&) {
             w.destroy(&p);
             w.destroy(&p);
         }},
        {"child, then parent",
         [](World& w, SceneObject& p, SceneObject& c) {
             w.destroy(&c);
             w.destroy(&p);
         }},
        {"parent, then child",
         [](World& w, SceneObject& p, SceneObject& c) {
             w.destroy(&p);
             w.destroy(&c);
         }},
        {"component, then its object",
         [](World& w, SceneObject& p, SceneObject&) {
             w.destroy(p.getComponent<Probe>());
             w.destroy(&p);
         }},
        {"null",
         [](World& w, SceneObject& p, SceneObject&) {
             // The casts choose between the object and component overloads, which a bare nullptr
             // would leave ambiguous.
             w.destroy(static_cast<SceneObject*>(nullptr));
             w.destroy(static_cast<Component*>(nullptr));
             w.destroy(&p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        // The journal is shared by all worlds, so without this the counts would include the
        // previous case.
        Journal::get().clear();
        SceneObject& parent = w.createObject("Parent");
        addProbe(parent, "parent");
        SceneObject& child = w.createObject("Child", &parent);
        addProbe(child, "child");
        Ref<SceneObject> parentRef(parent), childRef(child);
        w.frame();
        c.act(w, parent, child);
        w.frame();
        EXPECT_FALSE(parentRef);
        EXPECT_FALSE(childRef);
        // Exactly one, even where the probe or its object was marked twice.
        EXPECT_EQ(Journal::get().count("parent.onDestroy"), 1u);
        EXPECT_EQ(Journal::get().count("child.onDestroy"), 1u);
        EXPECT_EQ(Journal::get().count("child.onDisable"), 1u);
        EXPECT_EQ(w.objectCount(), 0u);
        // Destroying what is gone, through a handle, stays harmless.
        w.destroy(parentRef.get());
        w.frame();
    }
}

TEST_F(DestroyTest, WholeTreeIsSwitchedOffBeforeAnyOnDestroy) {
    SceneObject& root = world.createObject("Root");
    addProbe(root, "on");
    // Awake runs before the probe is switched off, so it is owed onDestroy but no further
    // onDisable.
    addProbe(root, "off", false);
    addProbe(world.createObject("Active", &root), "kid");
    SceneObject& inactive = world.createObject("Inactive", &root);
    addProbe(inactive, "sleeper");
    world.frame();
    inactive.setActive(false);
    // Taken after Inactive is switched off, so that only callbacks caused by the destruction are
    // compared.
    const size_t mark = journal().mark();
    world.destroy(&root);
    world.frame();
    // onDisable only for what was enabled and active; onDestroy for all that woke.
    EXPECT_THAT(entries(mark), ElementsAre("on.onDisable", "kid.onDisable", "on.onDestroy",
                                           "off.onDestroy", "kid.onDestroy", "sleeper.onDestroy"));
}

TEST_F(DestroyTest, DestroyedComponentGoesAtTheEndOfTheFrameAndLeavesItsObject) {
    SceneObject& o = world.createObject("O");
    Ticker& t = addProbe<Ticker>(o, "t");
    Probe& keep = addProbe(o, "keep");
    Ref<Ticker> ref(t);
    world.frame();
    const size_t mark = journal().mark();
    world.destroy(&t);
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    world.frame();
    EXPECT_THAT(entries(mark),
                ElementsAre("t.update", "t.lateUpdate", "t.onDisable", "t.onDestroy"));
    EXPECT_FALSE(ref);
    EXPECT_EQ(o.getComponent<Ticker>(), nullptr);
    EXPECT_EQ(o.getComponent<Probe>(), &keep);
    EXPECT_EQ(o.components().size(), 1u);
}

// Creates a new object in the middle of a teardown; the debris probe shows whether that late
// object is woken and destroyed in turn.
struct Spawner : Component {
    void onDestroy() override { addProbe(world().createObject("Debris"), "debris"); }
};

TEST_F(DestroyTest, ObjectsMadeByOnDestroyWhileTheWorldGoesAreCleanedUpToo) {
    {
        World w;
        w.createScene("Older", 1);
        SceneObject& keeper = w.createObject("Keeper");
        keeper.addComponent<Spawner>();
        w.makePersistent(&keeper);  // goes last, after the active scene
        w.createObject("Plain").addComponent<Spawner>();
        w.createScene("Newer", 2);
        w.frame();
    }
    // One debris object from each of the two spawners, Keeper's and Plain's.
    EXPECT_EQ(journal().count("debris.awake"), 2u);
    EXPECT_EQ(journal().count("debris.onDestroy"), 2u);
}

}  // namespace
}  // namespace rr::test
