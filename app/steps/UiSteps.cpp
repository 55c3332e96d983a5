/*
 * Plays the part of a finger on the UI for a script, and stops a step with a readable reason when
 * a player could not have done it. Tap, press and a drag that starts on an object go through
 * aimAt, which turns the target into a screen point and refuses one that would not take the
 * pointer. Pointer calls run inside watchingHandlers, so an error logged by a handler also fails
 * the step. The pointer state lives in the UiSystem and lasts between steps: press leaves it down,
 * drag can carry on from there, and release or the end of a drag lifts it.
 */
#include "app/steps/UiSteps.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "app/ScriptRunner.h"
#include "engine/core/JsonRead.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiSystem.h"

namespace rr {

namespace {

using nlohmann::json;

// Marked noreturn so that callers such as uiOf can end on it without returning a value.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::string quoted(const SceneObject& o) {
    return "'" + o.path() + "'";
}

UiSystem& uiOf(ScriptRun& run) {
    if (UiSystem* ui = run.world().system<UiSystem>()) return *ui;
    fail("this game has no UiSystem (the game adds one to the world at start-up)");
}

// The outermost switched-off object at or above `o` (the one to switch on).
const SceneObject* switchedOff(const SceneObject& o) {
    // Overwritten on the way up instead of stopping at the first match, so the highest one wins:
    // with A/B/C where A and C are off, the result is A.
    const SceneObject* off = nullptr;
    for (const SceneObject* p = &o; p; p = p->parent())
        if (!p->activeSelf()) off = p;
    return off;
}

// The CanvasGroup that makes `o` not interactable, or null.
const SceneObject* blockingGroup(const SceneObject& o) {
    // Climbs from the object itself and stops at the nearest enabled group that blocks; disabled
    // groups don't count.
    for (const SceneObject* p = &o; p; p = p->parent())
        for (const CanvasGroup* g : p->getComponents<CanvasGroup>())
            if (g->enabled() && !g->interactable) return p;
    return nullptr;
}

struct Aim {
    glm::vec2 screen{0.0f};
    SceneObject* hit = nullptr;
};

// Where a player's finger would go on `o` (its centre plus an offset in
// reference units), after checking that it would land there: the object is
// shown, interactable, on the screen, not covered, and something takes it.
Aim aimAt(UiSystem& ui, SceneObject& o, const glm::vec2& offset, bool forTap) {
    // The checks run from the broadest cause to the narrowest, so the message names what has to be
    // put right first. An object that is switched off is reported as such, not as missing a
    // raycast target.
    if (!o.activeInHierarchy()) {
        const SceneObject* off = switchedOff(o);
        if (off && off != &o)
            fail(quoted(o) + " is inactive: " + quoted(*off) + " is switched off");
        fail(quoted(o) + " is inactive");
    }
    auto placement = placeUi(o);
    if (!placement) fail(quoted(o) + " is not under a canvas");
    if (!placement->canvas->enabled())
        fail(quoted(o) + " is not shown: the Canvas on " + quoted(placement->canvas->object()) +
             " is disabled");
    // groupStateOf alone decides; blockingGroup only finds a name for the message, which is why a
    // null result is allowed for.
    if (!groupStateOf(o).interactable) {
        const SceneObject* g = blockingGroup(o);
        fail(quoted(o) + " is not interactable" +
             (g ? ": the CanvasGroup on " + quoted(*g) + " is not interactable" : std::string()));
    }

    Aim aim;
    const Canvas& canvas = *placement->canvas;
    // The offset is added before the conversion, so it is in canvas units and scales with the
    // canvas, unlike a raw [x, y] point.
    aim.screen = canvas.canvasToScreen(placement->canvasCenter() + offset);
    const glm::vec2 screen(ui.screenSize());
    const std::string where = fmt::format("({:.0f}, {:.0f})", aim.screen.x, aim.screen.y);
    // Compared unrounded, while the message rounds: on a 1280 wide screen x = 1280.4 fails, though
    // it prints as 1280.
    if (aim.screen.x < 0 || aim.screen.y < 0 || aim.screen.x > screen.x || aim.screen.y > screen.y)
        fail(fmt::format("{} is off the {} x {} screen at {}", quoted(o), ui.screenSize().x,
                         ui.screenSize().y, where));

    aim.hit = ui.hitTest(aim.screen);
    if (!aim.hit)
        fail("nothing takes the pointer at " + where + " on " + quoted(o) +
             ": it has no raycast target there");
    // A hit on a child is fine, such as a label inside a button. A hit on an ancestor means the
    // target itself takes no pointer there; a hit on anything else means it is covered.
    if (aim.hit != &o && !aim.hit->isChildOf(o)) {
        if (o.isChildOf(*aim.hit))
            fail(quoted(o) + " is not a raycast target at " + where + "; the pointer lands on " +
                 quoted(*aim.hit));
        fail(quoted(o) + " is covered by " + quoted(*aim.hit) + " at " + where);
    }

    // Looked up from the object that was hit, not from the target, since that is where the pointer
    // calls will land.
    SceneObject* press = UiSystem::receiverFor(aim.hit, PointerPhase::Press);
    SceneObject* click = UiSystem::receiverFor(aim.hit, PointerPhase::Click);
    if (click) {
        const Button* b = click->getComponent<Button>();
        if (b && !b->interactable) {
            fail(quoted(o) + " is not interactable: " +
                 (click == &o ? std::string("its Button") : "the Button on " + quoted(*click)) +
                 " is not interactable");
        }
    }
    // A tap may rest on a click receiver alone, but press and drag need something that takes the
    // press.
    if (!press && !(forTap && click))
        fail(quoted(o) + " takes no " + (forTap ? "taps" : "presses") +
             ": there is no Button, PointerEvents or control on it or above it");
    return aim;
}

// Runs `fn` (pointer calls whose handlers run inside) and fails the step
// when a handler logged an error meanwhile.
template <class Fn>
void watchingHandlers(Fn&& fn) {
    // Noted before the calls, so errors logged earlier in the run don't fail this step.
    const uint64_t from = Log::get().sequence();
    fn();
    for (const LogLine& line : Log::get().linesSince(from))
        if (line.level == LogLevel::Error) fail("a handler failed: " + line.text);
}

glm::vec2 vec2Of(const json& j, const char* what) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        fail(std::string(what) + " must be [x, y], not " + jsonExcerpt(j));
    return {j[0].get<float>(), j[1].get<float>()};
}

// A set object decides that offset counts and screen is ignored. The position is not worked out
// here but when it is needed, as the object may move in between.
struct PointSpec {
    SceneObject* object = nullptr;  // when given by path
    glm::vec2 offset{0.0f};         // reference units, with an object
    glm::vec2 screen{0.0f};         // pixels, without one
};

// "Path" (its centre), {"at": "Path", "offset": [dx, dy]} (reference units,
// y up) or [x, y] (screen pixels, top-left origin).
PointSpec pointOf(ScriptRun& run, const json& j, const char* key) {
    PointSpec p;
    if (j.is_string()) {
        p.object = &run.findObject(j.get<std::string>());
    } else if (j.is_array()) {
        p.screen = vec2Of(j, key);
    } else if (j.is_object()) {
        // Unknown keys are refused so that a misspelt "offset" fails instead of quietly aiming at
        // the centre.
        for (const auto& [k, v] : j.items())
            if (k != "at" && k != "offset")
                fail(std::string("\"") + key + "\" has an unknown key '" + k + "' (at, offset)");
        if (!j.contains("at") || !j["at"].is_string())
            fail(std::string("\"") + key + "\" must name an object in \"at\"");
        p.object = &run.findObject(j["at"].get<std::string>());
        if (j.contains("offset")) p.offset = vec2Of(j["offset"], "\"offset\"");
    } else {
        fail(std::string("\"") + key +
             "\" must be an object path, {\"at\": path, \"offset\": [dx, dy]} or screen [x, y], "
             "not " +
             jsonExcerpt(j));
    }
    return p;
}

// Makes none of aimAt's checks beyond the canvas, so a drag may end on a covered or inactive
// object, or off the screen.
glm::vec2 screenOf(const PointSpec& p) {
    if (!p.object) return p.screen;
    auto placement = placeUi(*p.object);
    if (!placement) fail(quoted(*p.object) + " is not under a canvas");
    return placement->canvas->canvasToScreen(placement->canvasCenter() + p.offset);
}

int framesOr(const json& step, const char* key, int fallback, int max) {
    return step.contains(key) ? script::count(step, key, max) : fallback;
}

void tapStep(ScriptRun& run, const json& step) {
    UiSystem& ui = uiOf(run);
    SceneObject& o = run.findObject(script::text(step, "target"));
    const int frames = framesOr(step, "frames", 1, 100000);
    if (ui.pointerIsDown()) fail("the pointer is already down; release it first");
    const Aim aim = aimAt(ui, o, {0, 0}, true);
    // The press and the lift are watched separately; errors logged by the frames between them
    // don't fail the tap. Both use the point found before the press, even if the object moves
    // meanwhile.
    watchingHandlers([&] { ui.pointerDown(aim.screen); });
    run.runFrames(frames);
    watchingHandlers([&] { ui.pointerUp(aim.screen); });
}

void pressStep(ScriptRun& run, const json& step) {
    UiSystem& ui = uiOf(run);
    SceneObject& o = run.findObject(script::text(step, "target"));
    if (ui.pointerIsDown()) fail("the pointer is already down; release it first");
    const Aim aim = aimAt(ui, o, {0, 0}, false);
    watchingHandlers([&] { ui.pointerDown(aim.screen); });
}

void releaseStep(ScriptRun& run, const json& step) {
    UiSystem& ui = uiOf(run);
    if (!ui.pointerIsDown()) fail("the pointer is not down");
    if (step.contains("target")) {
        SceneObject& o = run.findObject(script::text(step, "target"));
        SceneObject* pressed = ui.pressedObject();
        // Compared by identity: naming a parent or child of the pressed object fails.
        if (pressed != &o)
            fail(quoted(o) + " is not pressed; the pointer is down on " +
                 (pressed ? quoted(*pressed) : std::string("nothing that takes presses")));
    }
    watchingHandlers([&] { ui.pointerUp(ui.pointerPosition()); });
}

void dragStep(ScriptRun& run, const json& step) {
    UiSystem& ui = uiOf(run);
    const int frames = framesOr(step, "frames", 10, 100000);
    // With 0 the loop below would send no move at all.
    if (frames < 1) fail("\"frames\" must be at least 1");
    const bool release = script::flag(step, "release", true);
    // Read before the pointer goes down, so a malformed "to" leaves no press behind.
    const PointSpec to = pointOf(run, script::required(step, "to"), "to");

    glm::vec2 from(0.0f);
    if (step.contains("from")) {
        if (ui.pointerIsDown())
            fail("the pointer is already down; leave out \"from\" to drag on from where it is");
        const PointSpec f = pointOf(run, step["from"], "from");
        // A start given as an object is checked like a press; a raw screen point is used as it is.
        from = f.object ? aimAt(ui, *f.object, f.offset, false).screen : f.screen;
        watchingHandlers([&] { ui.pointerDown(from); });
    } else {
        if (!ui.pointerIsDown())
            fail("the pointer is not down: say where the drag starts in \"from\"");
        from = ui.pointerPosition();
    }
    // Worked out after the press, so it takes in any layout change the press handlers made, then
    // stays fixed for the whole drag.
    const glm::vec2 end = screenOf(to);
    for (int i = 1; i <= frames; ++i) {
        // Starts at 1 because the pointer is already at the start, and reaches 1.0 on the last
        // frame: from x 100 to 300 in 4 frames gives 150, 200, 250, 300.
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        watchingHandlers([&] { ui.pointerMove(from + (end - from) * t); });
        run.runFrames(1);
    }
    // Without release the pointer stays down at the end point for a later drag or release step.
    if (release) watchingHandlers([&] { ui.pointerUp(end); });
}

void setScreenSizeStep(ScriptRun& run, const json& step) {
    UiSystem& ui = uiOf(run);
    const int32_t w = script::int32(script::required(step, "width"), "\"width\"");
    const int32_t h = script::int32(script::required(step, "height"), "\"height\"");
    // The device's own limit; the renderer refuses what it cannot draw on top.
    constexpr int kMax = DeviceProfile::kMaxScreenSide;
    if (w <= 0 || h <= 0 || w > kMax || h > kMax)
        fail(fmt::format("the screen size must be 1 to {} pixels a side, not {} x {}", kMax, w, h));
    ui.setScreenSize(w, h);
}

}  // namespace

// Each list holds the keys its step reads, optional ones included.
void registerUiSteps(ScriptSteps& steps) {
    steps.add("tap", {{"target", "frames"}, tapStep});
    steps.add("press", {{"target"}, pressStep});
    steps.add("release", {{"target"}, releaseStep});
    steps.add("drag", {{"from", "to", "frames", "release"}, dragStep});
    steps.add("setScreenSize", {{"width", "height"}, setScreenSizeStep});
}

}  // namespace rr
