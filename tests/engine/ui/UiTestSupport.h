#pragma once

// Shared pieces of the UI tests: a world with a UiSystem, a probe whose
// operations handlers call, and helpers that build canvases and elements in
// code.

#include <gtest/gtest.h>

#include "tests/support/LogWatch.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiTypes.h"

namespace rr::test {

// What handlers call: Add(n) adds, Ping() counts, Fail() throws.
struct UiProbe : Component {
    int32_t total = 0;
    int32_t pings = 0;
    std::vector<std::string> order;  // "Add(n)" and "Ping" as they ran
    void Add(int n) {
        total += n;
        order.push_back("Add(" + std::to_string(n) + ")");
    }
    void Ping() {
        ++pings;
        order.push_back("Ping");
    }
    void Fail() { throw std::runtime_error("probe failed"); }
    static void describe(TypeBuilder<UiProbe>& t) {
        t.field("total", &UiProbe::total).field("pings", &UiProbe::pings);
        t.op("Add", &UiProbe::Add).op("Ping", &UiProbe::Ping).op("Fail", &UiProbe::Fail);
    }
};

class UiTest : public ::testing::Test, public rr::test::LogWatch {
protected:
    UiTest() {
        registerUiTypes(TypeRegistry::global());
        TypeRegistry::global().add<UiProbe>("UiProbe");
        world.createScene("Ui", 1);
        world.addSystem(&ui);
        logMark_ = Log::get().sequence();
    }
    ~UiTest() override { world.removeSystem(&ui); }

    SceneObject& makeCanvas(const std::string& name = "Canvas") {
        SceneObject& o = world.createObject(name);
        canvas_ = &o.addComponent<Canvas>();
        return o;
    }
    Canvas& canvas() { return *canvas_; }

    // An element anchored at one point of its parent.
    SceneObject& element(SceneObject& parent, const std::string& name, glm::vec2 anchor,
                         glm::vec2 pivot, glm::vec2 position, glm::vec2 size) {
        SceneObject& o = world.createObject(name, &parent);
        auto& rt = o.addComponent<RectTransform>();
        rt.place(anchor, position, size);
        rt.pivot = pivot;
        return o;
    }
    // A centred element with an image, offset from the parent's centre.
    SceneObject& box(SceneObject& parent, const std::string& name, glm::vec2 offset,
                     glm::vec2 size) {
        SceneObject& o = element(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, offset, size);
        o.addComponent<Image>();
        return o;
    }
    // A full-size backdrop with an image.
    SceneObject& backdrop(SceneObject& parent, const std::string& name) {
        SceneObject& o = world.createObject(name, &parent);
        o.addComponent<RectTransform>().stretch();
        o.addComponent<Image>();
        return o;
    }
    // A button that pings `probe` when clicked.
    Button& button(SceneObject& parent, const std::string& name, glm::vec2 offset, glm::vec2 size,
                   UiProbe& probe) {
        Button& b = box(parent, name, offset, size).addComponent<Button>();
        b.addHandler(probe, "Ping");
        return b;
    }
    UiProbe& probe(const std::string& name = "Probe") {
        return world.createObject(name).addComponent<UiProbe>();
    }

    // Canvas space (y up) to screen pixels through the test's canvas.
    glm::vec2 screenAt(glm::vec2 canvasPoint) { return canvas_->canvasToScreen(canvasPoint); }
    glm::vec2 screenCentreOf(const SceneObject& o) {
        return canvas_->canvasToScreen(placeUi(o)->canvasCenter());
    }
    void tapAt(glm::vec2 screen) {
        ui.pointerDown(screen);
        ui.pointerUp(screen);
    }
    void tap(const SceneObject& o) { tapAt(screenCentreOf(o)); }

    World world;
    UiSystem ui{world};
    Canvas* canvas_ = nullptr;
};

}  // namespace rr::test
