#pragma once

// A world with an animated object, a probe component the clips write to and
// call, and a way to write controllers inline.

#include <gtest/gtest.h>

#include "tests/support/LogWatch.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/anim/AnimTypes.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace rr::test {

// Stands in for the UI's image and canvas group: a colour, an alpha, a size
// and a counter, plus operations for events to call.
struct Fader : Component {
    Color color = Color::white();
    float alpha = 1.0f;
    glm::vec2 size{0.0f};
    int32_t frameIndex = 0;
    bool lit = false;
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::pair<int64_t, int>> calls;  // frame, argument (-1: none)

    void Ping() { calls.emplace_back(time().frameCount, -1); }
    void Mark(int n) { calls.emplace_back(time().frameCount, n); }

    static void describe(TypeBuilder<Fader>& t) {
        t.field("color", &Fader::color)
            .field("alpha", &Fader::alpha)
            .field("size", &Fader::size)
            .field("frameIndex", &Fader::frameIndex)
            .field("lit", &Fader::lit)
            .field("turn", &Fader::turn);
        t.op("Ping", &Fader::Ping).op("Mark", &Fader::Mark);
    }
};

class AnimTest : public ::testing::Test, public rr::test::LogWatch {
protected:
    void SetUp() override {
        registerAnimTypes(TypeRegistry::global());
        TypeRegistry::global().add<Fader>("Fader");
        logMark_ = Log::get().sequence();
    }

    static std::shared_ptr<const AnimationController> controller(
        const nlohmann::json& doc, const std::string& file = "test.animation.json") {
        return AnimationController::parse(doc, file);
    }

    // An animator on "Rig" playing `doc`; Rig and its child "Panel" each carry a Fader.
    Animator& rig(const nlohmann::json& doc, bool enabled = true) {
        Animator& a = root.addComponent<Animator>();
        a.setEnabled(enabled);
        a.setController(controller(doc));
        return a;
    }

    World world;
    SceneObject& root = world.createObject("Rig");
    SceneObject& panel = world.createObject("Panel", &root);
    Fader& rootFader = root.addComponent<Fader>();
    Fader& panelFader = panel.addComponent<Fader>();
};

}  // namespace rr::test
