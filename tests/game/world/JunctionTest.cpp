// Signal heads and the junction cycle: lamps, barriers, the two states the
// player's rule detection reads, and the player-zone pause (TempOFF).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Assets.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/SceneFile.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/SignalGreenRed.h"
#include "game/world/TrafficJunction.h"
#include "game/world/TrafficSignals.h"
#include "game/world/WorldTypes.h"
#include "tests/engine/render/AssetTestSupport.h"

namespace rr::test {
namespace {

constexpr float kStep = 1.0f / 60.0f;
const Color kLit{1.0f, 0.9f, 0.2f, 1.0f};
const Color kDark{0.1f, 0.1f, 0.1f, 1.0f};

// One head as a test sees it.
struct Head {
    TrafficSignals* signals = nullptr;
    std::vector<MeshRenderer*> red, yellow, green;
    SceneObject* barrier = nullptr;
    SceneObject* zones = nullptr;
    SignalGreenRed* sgr = nullptr;
    CurrentSignalScript* cs = nullptr;
};

class JunctionTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerRenderTypes(TypeRegistry::global());
        registerCityTypes(TypeRegistry::global());
        // Every lamp names the same material: each must light its own copy.
        content_.write("materials/lamp.material.json",
                       R"({"shader": "Standard", "properties": {"_Color": "#808080"}})");
        assets_ = std::make_unique<Assets>(content_.root(), "");
        world_.provide<Assets>(assets_.get());
        scene_ = &world_.createScene("City");
    }

    MeshRenderer& lamp(SceneObject& parent, const std::string& name) {
        SceneObject& o = world_.createObject(name, &parent);
        auto& r = o.addComponent<MeshRenderer>();
        r.materials = {MaterialHandle{"lamp"}};
        return r;
    }

    // A head with two red lamps, one yellow and two green, its barrier and its
    // player-side zones.
    Head head(SceneObject& junction, int index) {
        SceneObject& o = world_.createObject("Head" + std::to_string(index), &junction);
        Head h;
        h.signals = &o.addComponent<TrafficSignals>();
        h.red = {&lamp(o, "Red0"), &lamp(o, "Red1")};
        h.yellow = {&lamp(o, "Yellow")};
        h.green = {&lamp(o, "Green0"), &lamp(o, "Green1")};
        for (MeshRenderer* r : h.red) h.signals->red.emplace_back(&r->object());
        for (MeshRenderer* r : h.yellow) h.signals->yellow.emplace_back(&r->object());
        for (MeshRenderer* r : h.green) h.signals->green.emplace_back(&r->object());
        h.barrier = &world_.createObject("Barrier", &o);
        h.barrier->setTag("traffic");
        h.zones = &world_.createObject("PlayerZones", &o);
        h.sgr =
            &world_.createObject("signal_rule_decision", h.zones).addComponent<SignalGreenRed>();
        h.cs = &world_.createObject("current_signal", h.zones).addComponent<CurrentSignalScript>();
        h.signals->trafficCollider = h.barrier;
        h.signals->playerCollider = h.zones;
        h.signals->SGR = h.sgr;
        h.signals->CS = h.cs;
        h.signals->original = kLit;
        h.signals->fade = kDark;
        return h;
    }

    // A junction of n heads, started by the next frame.
    struct Junction {
        TrafficJunction* junction = nullptr;
        std::vector<Head> heads;
    };
    Junction junction(int n, const std::string& name = "Junction") {
        SceneObject& o = world_.createObject(name, nullptr, scene_);
        Junction j;
        j.junction = &o.addComponent<TrafficJunction>();
        for (int k = 0; k < n; ++k) {
            j.heads.push_back(head(o, k));
            j.junction->signals.emplace_back(j.heads.back().signals);
        }
        return j;
    }

    // The first frame starts the junction; times are counted from it.
    void begin() {
        world_.frame(kStep);
        t0_ = world_.time().time;
    }
    double now() const { return world_.time().time - t0_; }
    void runTo(double t) {
        while (now() < t - 1e-6) world_.frame(kStep);
    }

    static bool lit(const MeshRenderer* r) { return r->renderMaterial(0).color() == kLit; }
    static bool dark(const MeshRenderer* r) { return r->renderMaterial(0).color() == kDark; }
    // "R", "RY", "Y", "G" ... from the lamps; "?" when lamps of one colour
    // disagree or a lamp has neither colour.
    static std::string lamps(const Head& h) {
        std::string out;
        const std::pair<char, const std::vector<MeshRenderer*>*> colours[] = {
            {'R', &h.red}, {'Y', &h.yellow}, {'G', &h.green}};
        for (const auto& [letter, list] : colours) {
            size_t on = 0, off = 0;
            for (const MeshRenderer* r : *list) {
                on += lit(r);
                off += dark(r);
            }
            if (on == list->size())
                out += letter;
            else if (off != list->size())
                return "?";
        }
        return out;
    }

    TempContent content_;
    World world_;
    std::unique_ptr<Assets> assets_;
    Scene* scene_ = nullptr;
    double t0_ = 0.0;
};

TEST_F(JunctionTest, AtStartEveryHeadShowsRedWithItsBarrierOn) {
    std::vector<Head> heads = junction(3).heads;
    // Authored in a wrong state, so only the start can put it right.
    for (Head& h : heads) {
        h.signals->GreenON();
        h.signals->YellowON();
        h.cs->value = 2;
    }
    begin();
    for (size_t k = 0; k < heads.size(); ++k) {
        SCOPED_TRACE("head " + std::to_string(k));
        EXPECT_EQ(lamps(heads[k]), "R");
        EXPECT_EQ(heads[k].cs->value, 0);
        EXPECT_TRUE(heads[k].barrier->activeSelf());
        EXPECT_TRUE(heads[k].sgr->signalStatus);
        // Dark lamps are coloured, not hidden.
        for (const auto* list : {&heads[k].red, &heads[k].yellow, &heads[k].green})
            for (const MeshRenderer* r : *list) EXPECT_TRUE(r->object().activeSelf());
    }
}

// Every frame, each head's lamps and what it publishes: the phases run in
// order with their lengths, only the head whose turn it is leaves red, and
// each phase shows the indicator, barrier and pass flag that go with it.
TEST_F(JunctionTest, HeadsTakeTurnsThroughThePhasesInListOrder) {
    struct Published {
        int cs;
        bool barrier;
        bool status;
    };
    const std::map<std::string, Published> kByPhase = {
        {"R", {0, true, true}},
        {"RY", {1, true, true}},
        {"Y", {1, true, true}},  // after red and after green alike
        {"G", {2, false, false}},
    };
    // Junctions of one, two and three heads run side by side.
    std::vector<Junction> junctions;
    for (int n = 1; n <= 3; ++n) junctions.push_back(junction(n, "Junction" + std::to_string(n)));
    begin();

    // Per junction and head, the phases it showed and how long: (phase, seconds).
    using Runs = std::vector<std::pair<std::string, double>>;
    std::vector<std::vector<Runs>> runs(junctions.size());
    std::vector<std::vector<double>> since(junctions.size());
    for (size_t j = 0; j < junctions.size(); ++j) {
        runs[j].resize(junctions[j].heads.size());
        since[j].resize(junctions[j].heads.size(), 0.0);
    }
    // Two cycles of the largest junction and a little more, away from any
    // phase change.
    const double until = 39.75;
    for (;;) {
        for (size_t j = 0; j < junctions.size(); ++j) {
            for (size_t k = 0; k < junctions[j].heads.size(); ++k) {
                const Head& h = junctions[j].heads[k];
                const std::string where = "junction " + std::to_string(j + 1) + " head " +
                                          std::to_string(k) + " at " + std::to_string(now());
                const std::string phase = lamps(h);
                Runs& run = runs[j][k];
                if (run.empty() || run.back().first != phase) {
                    if (!run.empty()) run.back().second = now() - since[j][k];
                    run.emplace_back(phase, 0.0);
                    since[j][k] = now();
                }
                ASSERT_TRUE(kByPhase.count(phase)) << where << ": " << phase;
                const Published& want = kByPhase.at(phase);
                ASSERT_EQ(h.cs->value, want.cs) << where;
                ASSERT_EQ(h.barrier->activeSelf(), want.barrier) << where;
                ASSERT_EQ(h.sgr->signalStatus, want.status) << where;
                if (phase != "R") {
                    ASSERT_EQ(junctions[j].junction->turn(), int(k)) << where;
                }
            }
        }
        if (now() >= until) break;
        world_.frame(kStep);
    }

    for (size_t j = 0; j < junctions.size(); ++j) {
        const int n = int(junctions[j].heads.size());
        const double cycle = 6.5 * n;
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE("junction of " + std::to_string(n) + ", head " + std::to_string(k));
            // Red until its turn and through the turn's all-red second; after
            // its green, red through the other heads' turns and its own gap.
            Runs want = {{"R", 6.5 * k + 1.0}};
            // The turns whose last red has begun by the end of the recording.
            for (int turn = 0; 6.5 * (k + turn * n) + 6.5 <= until; ++turn)
                want.insert(want.end(),
                            {{"RY", 0.5}, {"Y", 0.5}, {"G", 4.0}, {"Y", 0.5}, {"R", cycle - 5.5}});
            const Runs& got = runs[j][k];
            ASSERT_EQ(got.size(), want.size());
            for (size_t r = 0; r < want.size(); ++r) {
                EXPECT_EQ(got[r].first, want[r].first) << "run " << r;
                // The last red is still running.
                if (r + 1 < want.size()) {
                    EXPECT_NEAR(got[r].second, want[r].second, 1.5 * kStep) << "run " << r;
                }
            }
        }
    }
}

TEST_F(JunctionTest, PauseHoldsTheCycle) {
    std::vector<Head> heads = junction(1).heads;
    begin();
    runTo(3.0);
    ASSERT_EQ(lamps(heads[0]), "G");
    world_.setTimeScale(0.0f);
    world_.frames(300, kStep);
    EXPECT_EQ(lamps(heads[0]), "G");
    world_.setTimeScale(1.0f);
    runTo(5.9);
    EXPECT_EQ(lamps(heads[0]), "G");  // four seconds of game time in all
    runTo(6.1);
    EXPECT_EQ(lamps(heads[0]), "Y");
}

TEST_F(JunctionTest, AMissingHeadKeepsItsTurnAndAnEmptyJunctionIdles) {
    std::vector<Head> heads = junction(3).heads;
    SceneObject& gone = heads[1].signals->object();
    world_.destroy(&gone);
    SceneObject& empty = world_.createObject("EmptyJunction", nullptr, scene_);
    empty.addComponent<TrafficJunction>();
    begin();  // an empty cycle that did not wait would never return here
    runTo(6.5 + 3.0);
    EXPECT_EQ(lamps(heads[0]), "R");
    EXPECT_EQ(lamps(heads[2]), "R");  // head 1's turn passes with nobody green
    runTo(13.0 + 3.0);
    EXPECT_EQ(lamps(heads[2]), "G");
    runTo(19.5 + 3.0);
    EXPECT_EQ(lamps(heads[0]), "G");
}

TEST_F(JunctionTest, TempOffHidesEveryHeadsPlayerZonesForFourSeconds) {
    Junction j = junction(2);
    const std::vector<Head>& heads = j.heads;
    begin();
    runTo(3.0);
    for (const Head& h : heads) ASSERT_TRUE(h.zones->activeSelf());  // the cycle leaves them be
    // Started as a scene binding starts it.
    TypeRegistry::global().of(*j.junction)->call(*j.junction, "TempOFF");
    const double started = now();
    const struct {
        double after;
        bool zonesOn;
    } cases[] = {{0.0, false}, {2.0, false}, {3.9, false}, {4.05, true}, {8.0, true}};
    for (const auto& c : cases) {
        runTo(started + c.after);
        for (size_t k = 0; k < heads.size(); ++k)
            EXPECT_EQ(heads[k].zones->activeSelf(), c.zonesOn)
                << "head " << k << ", " << c.after << " s after TempOFF";
    }
    EXPECT_EQ(lamps(heads[1]), "G");  // the cycle went on meanwhile
}

// A junction as the city's content writes it, by the component and field names.
TEST_F(JunctionTest, AJunctionLoadsFromASceneFileAndCycles) {
    const auto doc = nlohmann::json::parse(R"({"objects": [{
        "name": "Junction",
        "components": [{"type": "TrafficJunction", "fields": {"signals": ["Junction/Head#TrafficSignals"]}}],
        "children": [{
            "name": "Head",
            "components": [{"type": "TrafficSignals", "fields": {
                "red": ["Junction/Head/Red"], "yellow": ["Junction/Head/Yellow"],
                "green": ["Junction/Head/Green"],
                "trafficCollider": "Junction/Head/Barrier", "playerCollider": "Junction/Head/Zones",
                "SGR": "Junction/Head/Zones/signal_rule_decision",
                "CS": "Junction/Head/Zones/current_signal",
                "original": [1, 0.9, 0.2, 1], "fade": [0.1, 0.1, 0.1, 1]}}],
            "children": [
                {"name": "Red", "components": [{"type": "MeshRenderer", "fields": {"materials": ["lamp"]}}]},
                {"name": "Yellow", "components": [{"type": "MeshRenderer", "fields": {"materials": ["lamp"]}}]},
                {"name": "Green", "components": [{"type": "MeshRenderer", "fields": {"materials": ["lamp"]}}]},
                {"name": "Barrier", "tag": "traffic"},
                {"name": "Zones", "children": [
                    {"name": "signal_rule_decision", "components": [{"type": "SignalGreenRed"}]},
                    {"name": "current_signal", "components": [{"type": "CurrentSignalScript"}]}]}]
        }]
    }]})");
    buildSceneFile(doc, "Junction.scene.json", SceneFileContext{world_, scene_});
    SceneObject& o = *world_.find("Junction/Head");
    Head h;
    h.red = {o.find("Red")->getComponent<MeshRenderer>()};
    h.yellow = {o.find("Yellow")->getComponent<MeshRenderer>()};
    h.green = {o.find("Green")->getComponent<MeshRenderer>()};
    h.barrier = o.find("Barrier");
    h.cs = o.find("Zones/current_signal")->getComponent<CurrentSignalScript>();
    h.sgr = o.find("Zones/signal_rule_decision")->getComponent<SignalGreenRed>();
    begin();
    runTo(3.0);
    EXPECT_EQ(lamps(h), "G");
    EXPECT_EQ(h.cs->value, 2);
    EXPECT_FALSE(h.barrier->activeSelf());
    EXPECT_FALSE(h.sgr->signalStatus);
}

}  // namespace
}  // namespace rr::test
