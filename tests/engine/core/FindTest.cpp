// Finding objects and components: what each search sees and in which order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CoreTestSupport.h"

#include <functional>

namespace rr::test {
namespace {

using testing::ElementsAre;

// Builds a small world with a persistent object, a level and a template scene, then looks things
// up by type, tag, path and ancestry. The component types are empty and differ only in
// inheritance: a search for Marker also takes in Special, but not Other. The first tests pin down
// what a search returns and in which order. The later ones use findObjectsOfType as the yardstick
// for the lists handed out by objectsOfType, checking both their contents and whether a list was
// replaced.
struct Marker : Component {};
struct Special : Marker {};
struct Other : Component {};

class FindTest : public CoreTest {
protected:
    // Persistent: Keeper(Marker)
    // Level:      Road / Sign(Marker, tag "Stop") / Hidden(inactive, Marker, tag "Stop")
    //             Road  (a second root of the same name) / Lamp
    //             Prefab scene: Template(Marker, tag "Stop"), never searched
    void SetUp() override {
        CoreTest::SetUp();
        world.createScene("Level", 1);
        Scene& prefabs = world.createScene("Prefabs", -1, true);
        road = &world.createObject("Road");
        sign = &world.createObject("Sign", road);
        sign->setTag("Stop");
        sign->addComponent<Marker>();
        hidden = &world.createObject("Hidden", road);
        hidden->setTag("Stop");
        hidden->addComponent<Marker>();
        hidden->setActive(false);
        SceneObject& road2 = world.createObject("Road");
        lamp = &world.createObject("Lamp", &road2);
        // The scene argument puts this object among the templates; the calls without one build the
        // level.
        SceneObject& t = world.createObject("Template", nullptr, &prefabs);
        t.setTag("Stop");
        t.addComponent<Marker>();
        keeper = &world.createObject("Keeper");
        keeper->addComponent<Marker>();
        // Keeper is created last but belongs to the persistent objects from here on, which is why
        // the searches below list it before Sign.
        world.makePersistent(keeper);
    }
    SceneObject *road = nullptr, *sign = nullptr, *hidden = nullptr, *lamp = nullptr,
                *keeper = nullptr;
};

TEST_F(FindTest, SearchesSkipInactiveObjectsAndTemplatesUnlessAskedAndGoInLoadOrder) {
    // Turns components into the names of their objects, so the expected order reads as a list of
    // names.
    auto owners = [](const std::vector<Marker*>& ms) {
        std::vector<std::string> out;
        for (Marker* m : ms) out.push_back(m->object().name());
        return out;
    };
    EXPECT_THAT(owners(world.findObjectsOfType<Marker>()), ElementsAre("Keeper", "Sign"));
    // Asking for inactive objects adds Hidden but still not Template, whose scene stays out of the
    // search either way.
    EXPECT_THAT(owners(world.findObjectsOfType<Marker>(true)),
                ElementsAre("Keeper", "Sign", "Hidden"));
    EXPECT_EQ(world.findObjectOfType<Marker>(), keeper->getComponent<Marker>());
    EXPECT_EQ(world.findWithTag("Stop"), sign);
    EXPECT_THAT(world.findAllWithTag("Stop"), ElementsAre(sign));

    hidden->setActive(true);
    sign->setActive(false);
    // With Sign off and Hidden on, the same tag now leads to the other object, so the result
    // follows the active state at the time of the call.
    EXPECT_EQ(world.findWithTag("Stop"), hidden);
}

TEST_F(FindTest, PathsResolveByNameOrIndexAcrossRootsOfTheSameName) {
    struct Case {
        const char* path;
        bool includeInactive;
        SceneObject* want;
    };
    // An index counts the children of the object reached so far, so [0] under Road is Sign and [1]
    // is Hidden. An index past the end, an empty last part and an unknown root give null. Hidden
    // needs the flag even when its full path is given, and Template is not found with it either.
    const Case cases[] = {
        {"Road/Sign", false, sign},      {"Road/[0]", false, sign},
        {"Road/Lamp", false, lamp},  // the second root called Road has it
        {"Road/Hidden", false, nullptr}, {"Road/Hidden", true, hidden},
        {"Road/[1]", true, hidden},      {"Road/[7]", true, nullptr},
        {"Road/", false, nullptr},       {"Keeper", false, keeper},
        {"Template", true, nullptr},     {"Nowhere/Sign", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(world.find(c.path, c.includeInactive), c.want);
    }
    EXPECT_EQ(road->child(1), hidden);
    // Road has two children, so index 2 is just past the end and gives null.
    EXPECT_EQ(road->child(2), nullptr);
    EXPECT_EQ(road->find("Hidden"), hidden) << "a search from an object sees inactive children";
}

TEST_F(FindTest, ComponentInParentLooksAtSelfThenAncestors) {
    SceneObject& pole = world.createObject("Pole", sign);
    SceneObject& top = world.createObject("Top", &pole);
    // Neither Top nor Pole has a Marker, so the search climbs two levels to Sign.
    EXPECT_EQ(top.getComponentInParent<Marker>(), sign->getComponent<Marker>());
    Marker& own = top.addComponent<Marker>();
    // A component on the object itself wins over one on an ancestor.
    EXPECT_EQ(top.getComponentInParent<Marker>(), &own);
    EXPECT_EQ(lamp->getComponentInParent<Marker>(), nullptr);
    EXPECT_EQ(road->getComponentInChildren<Marker>(), sign->getComponent<Marker>());
    sign->setActive(false);
    // Hidden has been inactive since SetUp, so with Sign off as well no active child holds a
    // Marker.
    EXPECT_EQ(road->getComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(road->getComponentInChildren<Marker>(true), sign->getComponent<Marker>());
}

// The kept list is what a search would find, after every kind of change a
// frame can make; one held while the world changes stays as it was.
TEST_F(FindTest, KeptListsMatchASearchAfterEveryChange) {
    // Compares pointers and their order, so a list with the right members in the wrong order fails
    // too.
    auto same = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(*world.objectsOfType<Marker>(), world.findObjectsOfType<Marker>());
    };
    same("start");
    const auto held = world.objectsOfType<Marker>();
    // A copy of the contents, against which the held list is compared later to show that it was
    // not edited in place.
    const std::vector<Marker*> before = *held;
    hidden->setActive(true);
    same("an object switched on");
    EXPECT_EQ(*held, before);
    road->setActive(false);
    same("an ancestor switched off");
    road->setActive(true);
    lamp->addComponent<Marker>();
    same("a component added");
    // Index 5 lies past the end of Road's two children. Together with the next call it puts Hidden
    // before Sign, so the list has to change its order while its members stay the same.
    sign->setSiblingIndex(5);
    hidden->setSiblingIndex(0);
    same("children reordered");
    lamp->setParent(road);
    same("an object moved to another parent");
    SceneObject& extra = world.createObject("Extra", road);
    world.createObject("Inner", &extra).addComponent<Marker>();
    same("a tree grown");
    // No frame runs before the check, so list and search must already agree while the component is
    // marked but not yet gone.
    world.destroy(sign->getComponent<Marker>());
    same("a component marked for destruction");
    world.destroy(&extra);
    // Extra goes at the end of this frame and takes Inner and its Marker along.
    world.frame(0.02f);
    same("destroyed at the end of the frame");
    world.createScene("Extra");
    world.createObject("Late").addComponent<Marker>();
    same("a scene and an object added");
    // Lamp was moved under Road above, so this hands over the root of its tree, Road, rather than
    // Lamp itself.
    world.makePersistent(lamp->parent() ? &lamp->root() : lamp);
    same("a tree made persistent");
    // Guards the last check: if the list had ended up as it began, an unchanged held list would
    // prove nothing.
    EXPECT_NE(*world.objectsOfType<Marker>(), before);
    EXPECT_EQ(*held, before);
}

// A change rebuilds the kept lists of the types it touched and leaves the
// others as they were: the same list, not a new copy of it.
TEST_F(FindTest, AChangeRebuildsOnlyTheListsHoldingWhatItTouched) {
    // Lamp holds an Other from the start, so a change to Lamp may touch both lists, while Sign,
    // Hidden and Keeper concern markers alone.
    lamp->addComponent<Other>();
    SceneObject& templ = *world.sceneByName("Prefabs")->roots.front();
    struct Case {
        const char* change;
        std::function<void()> run;
        // True permits a new list without demanding one; false demands that the old one is still
        // in use.
        bool markers, others;  // which lists it may rebuild
    };
    // The cases share one world and build on each other. The marker marked for destruction is the
    // one added to Keeper two steps before, and by the time Lamp is switched off it holds a
    // Special next to its Other, so both flags are true.
    const Case cases[] = {
        {"a marked object switched off", [&] { sign->setActive(false); }, true, false},
        {"and on", [&] { sign->setActive(true); }, true, false},
        {"an ancestor of markers switched off", [&] { road->setActive(false); }, true, false},
        {"an object of neither switched", [&] { world.createObject("Bare").setActive(false); },
         false, false},
        {"a marker added", [&] { keeper->addComponent<Marker>(); }, true, false},
        {"a derived marker added", [&] { lamp->addComponent<Special>(); }, true, true},
        {"a marker marked for destruction",
         [&] { world.destroy(keeper->getComponents<Marker>().back()); }, true, false},
        {"a marked child reordered", [&] { hidden->setSiblingIndex(0); }, true, false},
        {"the lamp moved under the keeper", [&] { lamp->setParent(keeper); }, true, true},
        {"a template changed", [&] { templ.addComponent<Other>(); }, false, false},
        {"the other's object switched off", [&] { lamp->setActive(false); }, true, true},
        {"a scene added", [&] { world.createScene("More"); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const auto markers = world.objectsOfType<Marker>();
        const auto others = world.objectsOfType<Other>();
        c.run();
        // Contents are checked in all cases, so a list that was wrongly left alone shows up here.
        EXPECT_EQ(*world.objectsOfType<Marker>(), world.findObjectsOfType<Marker>());
        EXPECT_EQ(*world.objectsOfType<Other>(), world.findObjectsOfType<Other>());
        if (!c.markers) {
            // Compares what objectsOfType returned, not the contents, so a rebuilt list with equal
            // members fails.
            EXPECT_EQ(world.objectsOfType<Marker>(), markers);
        }
        if (!c.others) {
            EXPECT_EQ(world.objectsOfType<Other>(), others);
        }
    }
}

}  // namespace
}  // namespace rr::test
