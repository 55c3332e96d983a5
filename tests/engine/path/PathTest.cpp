// Spline paths and the path follower: the curve and its measure, moving at a
// set speed, facing the way, end and lap events, stopping and restarting.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/LogWatch.h"

#include <glm/geometric.hpp>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/path/PathFollower.h"
#include "engine/path/PathTypes.h"
#include "engine/path/SplinePath.h"
#include "engine/scene/SceneFile.h"

namespace rr::test {
namespace {

using testing::ElementsAre;

// What the end and lap events call: the level script's operations.
struct LevelScript : Component {
    // Frame numbers are kept rather than a bare count, so tests can check when an event fired as
    // well as how often.
    std::vector<int64_t> ends;
    std::vector<int64_t> laps;
    std::vector<int> picked;
    void CallSplineEnd() { ends.push_back(time().frameCount); }
    void Lap() { laps.push_back(time().frameCount); }
    void Pick(int n) { picked.push_back(n); }
    // Events find operations by these strings, so they must match the names used in the tests'
    // onEnd and onLap entries.
    static void describe(TypeBuilder<LevelScript>& t) {
        t.op("CallSplineEnd", &LevelScript::CallSplineEnd)
            .op("Lap", &LevelScript::Lap)
            .op("Pick", &LevelScript::Pick);
    }
};

class PathTest : public ::testing::Test, public rr::test::LogWatch {
protected:
    // The fixture's members are built before this runs, so the script component already exists
    // when its type gets the name that events look up.
    void SetUp() override {
        registerPathTypes(TypeRegistry::global());
        TypeRegistry::global().add<LevelScript>("LevelScript");
        logMark_ = Log::get().sequence();
    }

    // A path whose waypoints are children at these positions.
    SplinePath& pathThrough(const std::vector<glm::vec3>& points, bool closed = false) {
        // The waypoints become children in list order, and the path's own point list stays empty,
        // so the curve comes from the children.
        SceneObject& o = world.createObject("Path");
        for (size_t i = 0; i < points.size(); ++i)
            world.createObject("wp" + std::to_string(i), &o).setPosition(points[i]);
        SplinePath& p = o.addComponent<SplinePath>();
        p.closed = closed;
        return p;
    }
    // Puts the follower on the shared mover and returns it, so a test can still add events or
    // change the speed before the first frame.
    PathFollower& followerOn(SplinePath& p, float speed) {
        PathFollower& f = mover.addComponent<PathFollower>();
        f.path = &p;
        f.speed = speed;
        return f;
    }
    // Must stay declared ahead of mover and script: members are initialised in declaration order,
    // and both are references to objects made in this world.
    World world;
    SceneObject& mover = world.createObject("Car");
    LevelScript& script = world.createObject("LevelScript").addComponent<LevelScript>();
};

// Nearest distance from a point to the curve, by dense sampling.
float gap(const CatmullRomSpline& c, const glm::vec3& p) {
    // A curve 80 units long is sampled every 0.02, so a point lying on it is at most about 0.01
    // from a sample, inside the 0.02 the caller allows.
    float best = 1e9f;
    for (int i = 0; i <= 4000; ++i)
        best = std::min(best,
                        glm::length(c.pointAt(c.length() * static_cast<float>(i) / 4000.0f) - p));
    return best;
}

// Builds one scene from JSON the way a content load does.
struct JsonScene : SceneSource {
    // Must be filled in before the scene is loaded, because build() reads it then.
    nlohmann::json doc;
    int buildIndexOf(std::string_view name) const override { return name == "Level" ? 0 : -1; }
    std::string nameOf(int i) const override { return i == 0 ? "Level" : ""; }
    void build(World& world, Scene& scene) override {
        buildSceneFile(doc, "Level.scene.json", SceneFileContext{world, &scene});
    }
};

const std::vector<glm::vec3> kBend = {{0, 0, 0}, {10, 0, 0}, {20, 0, 10}, {20, 0, 30}, {5, 2, 40}};
// The fourth side is not listed. As an open path this has 60 units of straight line; closing it
// adds the last 20.
const std::vector<glm::vec3> kSquare = {{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}};

TEST(CatmullRomSpline, PassesThroughItsPointsAndIsMeasuredEvenly) {
    struct Case {
        const char* name;
        std::vector<glm::vec3> points;
        bool closed;
    };
    const Case cases[] = {
        {"bend", kBend, false},
        {"square loop", kSquare, true},
        {"uneven spacing", {{0, 0, 0}, {0.5f, 0, 0}, {30, 0, 1}, {31, 0, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CatmullRomSpline s(c.points, c.closed);
        for (const glm::vec3& p : c.points) EXPECT_LT(gap(s, p), 0.02f);
        // Longer than the straight lines between the points, but not by much.
        float chords = 0.0f;
        for (size_t i = 0; i + 1 < c.points.size(); ++i)
            chords += glm::length(c.points[i + 1] - c.points[i]);
        if (c.closed) chords += glm::length(c.points.front() - c.points.back());
        EXPECT_GE(s.length(), chords * 0.999f);
        EXPECT_LT(s.length(), chords * 1.3f);
        // Equal steps of distance are equal steps along the curve.
        const int n = 200;
        // The uneven case has gaps of 0.5 and about 29.5, so stepping by raw spline parameter
        // would bunch up and fail here. The 2% allows for a chord being slightly shorter than its
        // arc.
        const float step = s.length() / n;
        for (int i = 0; i < n; ++i) {
            const float chord = glm::length(s.pointAt(step * (i + 1)) - s.pointAt(step * i));
            EXPECT_NEAR(chord, step, step * 0.02f) << "step " << i;
        }
        // Compared exactly: distance 0 has to give the first point itself, not one near it.
        EXPECT_EQ(s.pointAt(0.0f), c.points.front());
    }
}

TEST(CatmullRomSpline, StraightLineIsExactAndEndsClampOrWrap) {
    // The segments are 4 and 6 long, so distance 7 lies 3 into the second one and must still come
    // out at x = 7.
    const CatmullRomSpline line({{0, 0, 0}, {4, 0, 0}, {10, 0, 0}}, false);
    EXPECT_NEAR(line.length(), 10.0f, 1e-3f);
    EXPECT_NEAR(line.pointAt(7.0f).x, 7.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(line.tangentAt(3.0f), glm::vec3(1, 0, 0)), 1.0f, 1e-5f);
    // An open curve holds its end points for distances beyond either end.
    EXPECT_EQ(line.pointAt(25.0f), glm::vec3(10, 0, 0));
    EXPECT_EQ(line.pointAt(-3.0f), glm::vec3(0, 0, 0));

    const CatmullRomSpline loop(kSquare, true);
    // Two whole laps on top of 5 must land on the same spot, and below, -1 must count back from
    // the end of the loop.
    const glm::vec3 a = loop.pointAt(5.0f), b = loop.pointAt(5.0f + 2 * loop.length());
    EXPECT_LT(glm::length(a - b), 1e-3f);
    EXPECT_LT(glm::length(loop.pointAt(-1.0f) - loop.pointAt(loop.length() - 1.0f)), 1e-3f);
}

TEST(CatmullRomSpline, RepeatedAndTooFewPointsDoNotBreakIt) {
    // Five points but two distinct places, leaving one real segment of length 5. The zero-length
    // ones are where a division by zero would show up as NaN.
    const CatmullRomSpline repeats({{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 0, 0}}, false);
    EXPECT_NEAR(repeats.length(), 5.0f, 1e-3f);
    EXPECT_FALSE(std::isnan(repeats.pointAt(2.0f).x));
    const CatmullRomSpline closedBack({{0, 0, 0}, {5, 0, 0}, {5, 0, 5}, {0, 0, 0}}, true);
    EXPECT_EQ(closedBack.points().size(), 3u);  // the closing repeat of the first point goes

    // A single point has no direction, so the tangent is the zero vector rather than the NaN that
    // normalising nothing would give.
    const CatmullRomSpline one({{3, 1, 2}}, false);
    EXPECT_EQ(one.length(), 0.0f);
    EXPECT_EQ(one.pointAt(4.0f), glm::vec3(3, 1, 2));
    EXPECT_EQ(one.tangentAt(0.0f), glm::vec3(0.0f));
    const CatmullRomSpline none({}, true);
    EXPECT_EQ(none.pointAt(1.0f), glm::vec3(0.0f));
}

TEST_F(PathTest, FollowerCoversTheOpenPathInLengthOverSpeedAndCallsTheEndOnce) {
    SplinePath& path = pathThrough(kBend);
    PathFollower& f = followerOn(path, 8.0f);
    // Two entries on one event show that each gets called and that the argument, 4, reaches Pick.
    f.onEnd = {{Ref<SceneObject>(&script.object()), "LevelScript", "CallSplineEnd", 0},
               {Ref<SceneObject>(&script.object()), "LevelScript", "Pick", 4}};
    const float length = path.length();
    // Travel time in frames at 60 a second, rounded up: 64 units at speed 8 would take 8 s, or 480
    // frames.
    const int64_t due = static_cast<int64_t>(std::ceil(length / 8.0f * 60.0f));

    int64_t reached = -1;
    // The cap makes a follower that fails to finish show up as reached == -1 instead of hanging
    // the test.
    for (int i = 0; i < 1000 && reached < 0; ++i) {
        world.frame();
        if (f.ended()) reached = world.time().frameCount;
    }
    EXPECT_NEAR(static_cast<double>(reached), static_cast<double>(due), 1.0);
    // Two more seconds at the end of the path, to show that the events are not called again.
    world.frames(120);
    // The event fires in the same frame in which ended() turns true.
    EXPECT_THAT(script.ends, ElementsAre(reached));
    EXPECT_THAT(script.picked, ElementsAre(4));
    EXPECT_LT(glm::length(mover.position() - kBend.back()), 1e-3f);
    // Exact, because the last step is cut off at the path's length instead of overshooting it.
    EXPECT_EQ(f.distance, length);
}

TEST_F(PathTest, SpeedChangesApplyFrameByFrame) {
    // Traffic hands the follower a new speed every frame; 0 stops it dead.
    PathFollower& f = followerOn(pathThrough({{0, 0, 0}, {100, 0, 0}}), 6.0f);
    world.frames(60);
    EXPECT_NEAR(mover.position().x, 6.0f, 1e-3f);
    f.speed = 0.0f;
    world.frames(60);
    EXPECT_NEAR(mover.position().x, 6.0f, 1e-3f);
    // Half a second at 12 adds 6 to the 6 already covered; the second spent stopped is not made
    // up.
    f.speed = 12.0f;
    world.frames(30);
    EXPECT_NEAR(mover.position().x, 12.0f, 1e-3f);
}

TEST_F(PathTest, ClosedPathLoopsAndCallsTheLapEachTimeRound) {
    SplinePath& path = pathThrough(kSquare, true);
    PathFollower& f = followerOn(path, 20.0f);
    f.onLap = {{Ref<SceneObject>(&script.object()), "LevelScript", "Lap", 0}};
    f.onEnd = {{Ref<SceneObject>(&script.object()), "LevelScript", "CallSplineEnd", 0}};
    const float lapSeconds = path.length() / 20.0f;
    // Two and a half laps, so the count must be 2 and the car halfway round, well clear of the
    // frame where a lap turns over.
    world.frames(static_cast<int>(std::ceil(lapSeconds * 2.5f * 60.0f)));
    EXPECT_EQ(f.laps(), 2);
    EXPECT_EQ(script.laps.size(), 2u);
    EXPECT_TRUE(script.ends.empty());
    EXPECT_FALSE(f.ended());
    // The distance starts over with each lap. The tolerance is one frame of travel, 20 / 60 or
    // about 0.33.
    EXPECT_NEAR(f.distance, path.length() * 0.5f, 20.0f / 60.0f);
    EXPECT_LT(glm::length(mover.position() - path.pointAt(f.distance)), 1e-3f);
    EXPECT_NEAR(static_cast<double>(script.laps[0]), lapSeconds * 60.0, 1.0);
}

TEST_F(PathTest, FollowerFacesTheWayItGoes) {
    struct Case {
        const char* name;
        std::vector<glm::vec3> points;
        bool closed;
        float speed;
    };
    const Case cases[] = {
        {"bend forwards", kBend, false, 5.0f},
        {"loop forwards", kSquare, true, 9.0f},
        {"loop backwards", kSquare, true, -9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, so no path or car carries over from the one before.
        World w;
        SceneObject& po = w.createObject("Path");
        for (const glm::vec3& p : c.points) w.createObject("wp", &po).setPosition(p);
        SplinePath& path = po.addComponent<SplinePath>();
        path.closed = c.closed;
        SceneObject& car = w.createObject("Car");
        PathFollower& f = car.addComponent<PathFollower>();
        f.path = &path;
        f.speed = c.speed;
        // Going backwards starts just short of the end. A frame covers 9 / 60 = 0.15, so the car
        // runs down the loop from there.
        f.distance = c.speed < 0 ? path.length() - 0.1f : 0.0f;
        for (int i = 0; i < 200; ++i) {
            const glm::vec3 before = car.position();
            w.frame();
            const glm::vec3 moved = car.position() - before;
            // Steps that are too short, or taken after the end, give no usable direction to
            // compare with.
            if (i == 0 || glm::length(moved) < 1e-3f || f.ended())
                continue;  // the first frame jumps on
            // A dot product of 0.98 allows about 11 degrees, since the step is a chord and the car
            // faces along the curve. Backwards, it must face its motion, not the path's own
            // direction.
            EXPECT_GT(glm::dot(car.forward(), glm::normalize(moved)), 0.98f) << "frame " << i;
            EXPECT_NEAR(car.up().y, 1.0f, 0.05f);  // no roll
        }
    }
}

TEST_F(PathTest, DisabledFollowerStopsWhereItIsAndGoesOnWhenEnabled) {
    PathFollower& f = followerOn(pathThrough({{0, 0, 0}, {100, 0, 0}}), 6.0f);
    world.frames(30);
    const glm::vec3 there = mover.position();
    f.setEnabled(false);
    world.frames(60);
    EXPECT_EQ(mover.position(), there);
    // With time scaled to 0, an enabled follower must not move either.
    world.setTimeScale(0.0f);
    f.setEnabled(true);
    world.frames(60);
    EXPECT_EQ(mover.position(), there);
    world.setTimeScale(1.0f);
    world.frames(30);
    // 30 frames before the stop and 30 after make one second at speed 6. The disabled and paused
    // frames add nothing.
    EXPECT_NEAR(mover.position().x, 6.0f, 1e-3f);
}

TEST_F(PathTest, RestartGoesAgainAndResetParksAtTheStart) {
    // 3 units at speed 6 take half a second, so each run of 60 frames is enough to reach the end.
    PathFollower& f = followerOn(pathThrough({{0, 0, 0}, {3, 0, 0}}), 6.0f);
    f.onEnd = {{Ref<SceneObject>(&script.object()), "LevelScript", "CallSplineEnd", 0}};
    world.frames(60);
    EXPECT_EQ(script.ends.size(), 1u);

    // The mover is back at the start at once, without waiting for a frame, and the end event is
    // armed again.
    f.restart();
    EXPECT_EQ(mover.position(), glm::vec3(0.0f));
    EXPECT_FALSE(f.ended());
    world.frames(60);
    EXPECT_EQ(script.ends.size(), 2u);

    // Also returns to the start but switches the follower off, so later frames neither move it nor
    // call the end.
    f.reset();
    EXPECT_EQ(mover.position(), glm::vec3(0.0f));
    EXPECT_FALSE(f.enabled());
    world.frames(60);
    EXPECT_EQ(mover.position(), glm::vec3(0.0f));
    EXPECT_EQ(script.ends.size(), 2u);
}

TEST_F(PathTest, PointListIsInThePathsOwnSpaceAndMovedWaypointsReshapeThePath) {
    SceneObject& po = world.createObject("Path");
    po.setPosition({100, 0, 0});
    po.setEulerAngles({0, 90, 0});  // local +x is world -z
    SplinePath& p = po.addComponent<SplinePath>();
    p.points = {{0, 0, 0}, {10, 0, 0}};
    // Turned by 90 degrees, local (10, 0, 0) becomes (0, 0, -10); the object's position then makes
    // it (100, 0, -10).
    EXPECT_LT(glm::length(p.pointAt(10.0f) - glm::vec3(100, 0, -10)), 1e-3f);

    SplinePath& q = pathThrough({{0, 0, 0}, {10, 0, 0}});
    // Measured once before the waypoint moves, so a length kept from this call would show up as 10
    // instead of 20 below.
    EXPECT_NEAR(q.length(), 10.0f, 1e-3f);
    q.object().child(1)->setPosition({0, 0, 20});
    EXPECT_NEAR(q.length(), 20.0f, 1e-3f);
}

TEST_F(PathTest, EndEventsThatCannotBeCalledAreReportedWithTheFollowerAndTheEntry) {
    SplinePath& path = pathThrough({{0, 0, 0}, {1, 0, 0}});
    SceneObject& truck = world.createObject("Truck");
    truck.setActive(false);  // set up first: bindings are checked when it wakes
    PathFollower& f = truck.addComponent<PathFollower>();
    f.path = &path;
    f.speed = 10.0f;
    const Ref<SceneObject> s(&script.object());
    // Each of the first six entries has one fault: empty type, misspelt type, misspelt operation,
    // unwanted argument, target without the component, and no target. The last is good and shows
    // that bad ones do not block it.
    f.onEnd = {{s, "", "CallSplineEnd", 0},
               {s, "LevelSkript", "CallSplineEnd", 0},
               {s, "LevelScript", "CallSplinEnd", 0},
               {s, "LevelScript", "CallSplineEnd", 2},
               {Ref<SceneObject>(&truck), "LevelScript", "Lap", 0},
               {Ref<SceneObject>(), "LevelScript", "Lap", 0},
               {s, "LevelScript", "CallSplineEnd", 0}};
    truck.setActive(true);
    // These four faults can be told from the entry's names and argument alone, so they are logged
    // on waking, before any frame has run.
    EXPECT_TRUE(logged({"PathFollower on 'Truck'", "onEnd[0]", "no component type ''"}));
    EXPECT_TRUE(logged({"onEnd[1]", "no component type 'LevelSkript'"}));
    EXPECT_TRUE(logged({"onEnd[2]", "LevelScript has no operation 'CallSplinEnd'"}));
    EXPECT_TRUE(logged({"onEnd[3]", "takes no argument, but arg is 2"}));

    // 1 unit at speed 10 takes 6 frames, so 30 are plenty for the end to fire and the faults in
    // the targets to be logged.
    world.frames(30);
    EXPECT_TRUE(logged({"onEnd[4]", "'Truck' has no LevelScript"}));
    EXPECT_TRUE(logged({"onEnd[5]", "the target is missing"}));
    EXPECT_EQ(script.ends.size(), 1u);  // only the good one
}

TEST_F(PathTest, SceneFileWiresPathAndEndEvents) {
    // The path and the event target are given as object names, which the load has to turn into
    // references.
    const auto doc = nlohmann::json::parse(R"({"objects": [
      {"name": "Script", "components": [{"type": "LevelScript"}]},
      {"name": "Route", "components": [{"type": "SplinePath", "fields": {"points": [[0, 0, 0], [0, 0, 2]]}}]},
      {"name": "Rig", "components": [{"type": "PathFollower", "fields": {
        "path": "Route", "speed": 4,
        "onEnd": [{"target": "Script", "component": "LevelScript", "op": "Pick", "arg": 9}]}}]}
    ]})");
    JsonScene source;
    source.doc = doc;
    world.setSceneSource(&source);
    world.loadSceneNow("Level");
    // 2 units at speed 4 take 30 frames, so the rig has finished by now.
    world.frames(60);
    // This is the script built from the JSON. The fixture's own one sits on an object named
    // "LevelScript", so the lookup cannot pick it up by mistake.
    SceneObject* level = world.find("Script");
    ASSERT_NE(level, nullptr);
    EXPECT_THAT(level->getComponent<LevelScript>()->picked, ElementsAre(9));
    EXPECT_LT(glm::length(world.find("Rig")->position() - glm::vec3(0, 0, 2)), 1e-3f);
}

}  // namespace
}  // namespace rr::test
