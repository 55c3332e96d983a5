// The runtime's costs: one frame of a busy scene, and loading a large one.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/scene/SceneFile.h"

namespace {

using namespace rr;

// Times one frame of a 5,000-object scene and the loading of a scene of the same shape. The frame
// bench builds its world directly with object calls. The load benches describe the scene as JSON
// and serve it through a scene source to a fresh world on each pass. The component types are
// registered before either kind of scene is built, since the JSON refers to them by name.
class Bobber : public Component {
public:
    float speed = 1.0f;
    float phase = 0.0f;
    void update() override {
        phase += speed * time().deltaTime;
        object().setLocalPosition({0.0f, std::sin(phase), 0.0f});
    }
    // The names given here are the keys a scene document uses; bigSceneDocument sets "speed" and
    // leaves "phase" out.
    static void describe(TypeBuilder<Bobber>& t) {
        t.field("speed", &Bobber::speed).field("phase", &Bobber::phase);
    }
};

class Marker : public Component {
public:
    std::string label;
    Ref<SceneObject> target;
    static void describe(TypeBuilder<Marker>& t) {
        t.field("label", &Marker::label).field("target", &Marker::target);
    }
};

// These strings must match the "type" values in bigSceneDocument.
void registerTypes() {
    TypeRegistry::global().add<Bobber>("BenchBobber");
    TypeRegistry::global().add<Marker>("BenchMarker");
}

// 5,000 objects in 50 groups of 100; 2,000 of them carry an updating component.
void buildBusyScene(World& w) {
    w.createScene("Busy", 0);
    int updating = 0;
    for (int g = 0; g < 50; ++g) {
        SceneObject& group = w.createObject(fmt::format("Group{}", g));
        for (int i = 0; i < 99; ++i) {
            SceneObject& o = w.createObject(fmt::format("Item{}", i), &group);
            o.addComponent<Marker>();
            // Of i = 0 to 98, 40 values pass i % 5 < 2 (0, 1, 5, 6 up to 95, 96), so 50 groups
            // give exactly 2,000 and the cap is reached only in the last group.
            if (updating < 2000 && (i % 5 < 2)) {
                o.addComponent<Bobber>().speed = 1.0f + static_cast<float>(i) * 0.01f;
                ++updating;
            }
        }
    }
}

void BM_FrameBusyScene(benchmark::State& state) {
    registerTypes();
    World w;
    buildBusyScene(w);
    w.frame();  // starts run here
    for (auto _ : state) w.frame();
    state.counters["objects"] = static_cast<double>(w.objectCount());
}
BENCHMARK(BM_FrameBusyScene)->Unit(benchmark::kMicrosecond);

// Mirrors buildBusyScene: 50 groups of 99 children, 40 of each 99 with a bobber. Item 6 of group 2
// gets label "m6", target "Group2" and position [6, 0, 2].
nlohmann::json bigSceneDocument() {
    using nlohmann::json;
    json objects = json::array();
    for (int g = 0; g < 50; ++g) {
        json children = json::array();
        for (int i = 0; i < 99; ++i) {
            json comps = json::array();
            comps.push_back(
                {{"type", "BenchMarker"},
                 {"fields",
                  {{"label", fmt::format("m{}", i)}, {"target", fmt::format("Group{}", g)}}}});
            if (i % 5 < 2) comps.push_back({{"type", "BenchBobber"}, {"fields", {{"speed", 1.5}}}});
            children.push_back({{"name", fmt::format("Item{}", i)},
                                {"position", {i, 0, g}},
                                {"rotation", {0, i, 0}},
                                {"components", comps}});
        }
        objects.push_back({{"name", fmt::format("Group{}", g)}, {"children", children}});
    }
    return json{{"objects", objects}};
}

// A scene source over an in-memory document, so the bench measures the real
// load path (build, then wake) without disk reads.
class DocumentSource : public SceneSource {
public:
    // Both pointers are borrowed, so the document or text must outlive the source. The text wins
    // when given; doc may be null only then.
    explicit DocumentSource(const nlohmann::json* doc, const std::string* text = nullptr)
        : doc_(doc), text_(text) {}
    int buildIndexOf(std::string_view name) const override { return name == "Big" ? 0 : -1; }
    std::string nameOf(int i) const override { return i == 0 ? "Big" : ""; }
    void build(World& w, Scene& s) override {
        SceneFileContext ctx{w, &s, nullptr, nullptr, 0};
        // Parsing here, inside the load, puts its cost into the timed part on every pass.
        if (text_)
            buildSceneFile(nlohmann::json::parse(*text_), "big.scene.json", ctx);
        else
            buildSceneFile(*doc_, "big.scene.json", ctx);
    }

private:
    const nlohmann::json* doc_;
    const std::string* text_;
};

// Only loadSceneNow and the count are timed; each pass gets a new world, so no load meets objects
// left by the one before.
void loadBench(benchmark::State& state, DocumentSource& source) {
    registerTypes();
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<World>();
        w->setSceneSource(&source);
        state.ResumeTiming();
        w->loadSceneNow("Big");
        benchmark::DoNotOptimize(w->objectCount());
        state.PauseTiming();
        w.reset();  // tearing down is not part of a load
        // The timer must be running again before the next pass, which starts by pausing it.
        state.ResumeTiming();
    }
}

// Parsing excluded: the content library keeps parsed files.
void BM_LoadScene5000(benchmark::State& state) {
    const nlohmann::json doc = bigSceneDocument();
    DocumentSource source(&doc);
    loadBench(state, source);
}
BENCHMARK(BM_LoadScene5000)->Unit(benchmark::kMillisecond);

// The first load of a scene also parses its file.
void BM_ParseAndLoadScene5000(benchmark::State& state) {
    // The text is made once, before the loop, so writing it out is not timed.
    const std::string text = bigSceneDocument().dump();
    DocumentSource source(nullptr, &text);
    loadBench(state, source);
}
BENCHMARK(BM_ParseAndLoadScene5000)->Unit(benchmark::kMillisecond);

}  // namespace
