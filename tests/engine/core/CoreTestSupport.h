#pragma once

// Shared pieces of the engine core tests: a journal the probe components write
// their callbacks to, a scene source that builds scenes from lambdas, and a
// fixture with a fresh world per test.

#include <gtest/gtest.h>

#include "tests/support/LogWatch.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace rr::test {

// "label.event" entries in the order they happened, with the frame of each.
class Journal {
public:
    static Journal& get() {
        static Journal j;
        return j;
    }
    void note(std::string what, int64_t frame) { seen_.push_back({std::move(what), frame}); }
    void clear() { seen_.clear(); }
    size_t mark() const { return seen_.size(); }
    // Entries from `from` on, optionally only those of one frame.
    std::vector<std::string> entries(size_t from = 0, int64_t frame = -1) const {
        std::vector<std::string> out;
        for (size_t i = from; i < seen_.size(); ++i)
            if (frame < 0 || seen_[i].frame == frame) out.push_back(seen_[i].what);
        return out;
    }
    std::vector<int64_t> framesOf(std::string_view what) const {
        std::vector<int64_t> out;
        for (const auto& s : seen_)
            if (s.what == what) out.push_back(s.frame);
        return out;
    }
    size_t count(std::string_view what) const { return framesOf(what).size(); }

private:
    struct Seen {
        std::string what;
        int64_t frame;
    };
    std::vector<Seen> seen_;
};

inline void note(const std::string& what, const World& w) {
    Journal::get().note(what, w.time().frameCount);
}

// Writes its lifecycle callbacks to the journal as "label.awake" and so on.
struct Probe : Component {
    std::string label;
    // The label comes in through the constructor: on a live object awake()
    // runs inside addComponent.
    explicit Probe(std::string l = "probe") : label(std::move(l)) {}
    static void describe(TypeBuilder<Probe>& t) { t.field("label", &Probe::label); }

    void awake() override { mark("awake"); }
    void onEnable() override { mark("onEnable"); }
    void start() override { mark("start"); }
    void onDisable() override { mark("onDisable"); }
    void onDestroy() override { mark("onDestroy"); }

    void mark(const char* event) { note(label + "." + event, world()); }
};

// A probe that also writes its update() and lateUpdate().
struct Ticker : Probe {
    using Probe::Probe;
    static void describe(TypeBuilder<Ticker>& t) { t.inherit<Probe>(); }
    void update() override { mark("update"); }
    void lateUpdate() override { mark("lateUpdate"); }
};

// ... and its fixedUpdate(), for the tests that count physics steps.
struct FixedTicker : Ticker {
    using Ticker::Ticker;
    void fixedUpdate() override { mark("fixedUpdate"); }
};

// Runs steps from its update() in the frames they are due, so a test can act
// "during frame N" the way game code would.
struct Script : Component {
    std::vector<std::pair<int64_t, std::function<void()>>> steps;
    void at(int64_t frame, std::function<void()> fn) { steps.emplace_back(frame, std::move(fn)); }
    void update() override {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].first == time().frameCount) {
                auto fn = steps[i].second;
                fn();
            }
    }
};

inline void registerProbes() {
    TypeRegistry::global().add<Probe>("Probe");
    TypeRegistry::global().add<Ticker>("Ticker");
}

template <class T = Probe>
T& addProbe(SceneObject& o, std::string label, bool enabled = true) {
    T& p = o.addComponent<T>(std::move(label));
    p.setEnabled(enabled);
    return p;
}

// Scenes made of lambdas; the build index is the order they were added in.
class FakeScenes : public SceneSource {
public:
    using Builder = std::function<void(World&, Scene&)>;

    void add(std::string name, Builder build) {
        scenes_.push_back({std::move(name), std::move(build), 0});
    }
    int builds(std::string_view name) const {
        for (const auto& s : scenes_)
            if (s.name == name) return s.builds;
        return -1;
    }

    int buildIndexOf(std::string_view name) const override {
        for (size_t i = 0; i < scenes_.size(); ++i)
            if (scenes_[i].name == name) return static_cast<int>(i);
        return -1;
    }
    std::string nameOf(int buildIndex) const override {
        if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) return {};
        return scenes_[static_cast<size_t>(buildIndex)].name;
    }
    void build(World& world, Scene& scene) override {
        Entry& e = scenes_.at(static_cast<size_t>(scene.buildIndex));
        ++e.builds;
        e.build(world, scene);
    }

private:
    struct Entry {
        std::string name;
        Builder build;
        int builds;
    };
    std::vector<Entry> scenes_;
};

class CoreTest : public ::testing::Test, public rr::test::LogWatch {
protected:
    void SetUp() override {
        registerProbes();
        Journal::get().clear();
        logMark_ = Log::get().sequence();
    }
    std::vector<std::string> entries(size_t from = 0, int64_t frame = -1) const {
        return Journal::get().entries(from, frame);
    }
    Journal& journal() { return Journal::get(); }

    World world;
};

}  // namespace rr::test
