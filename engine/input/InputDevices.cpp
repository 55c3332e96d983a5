/*
 * Turns SDL key, mouse, touch and game controller events into UI pointer calls, pressed driving
 * controls, menu focus moves and shortcut presses. Key and controller events change only the
 * stored device state; handleEvent compares the actions held before and after the event, and
 * fireEdges acts on the differences. Pointer and wheel events go to the UiSystem at once. Driving
 * actions wait for endFrame, which turns their current values into presses and releases on the
 * controls in the world, so an event handled after endFrame reaches those controls a frame later.
 */
#include "engine/input/InputDevices.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ControlButton.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SteeringWheel.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"

namespace rr {

namespace {

// A discrete action bound to an axis goes down past half travel, so resting
// a thumb on a stick does not honk.
constexpr float kAxisPressThreshold = 0.5f;

// Which shortcuts an action presses, in no order: the topmost wins.
std::vector<std::string_view> shortcutsFor(InputAction a) {
    switch (a) {
        case InputAction::Horn:
            return {"horn"};
        case InputAction::IndicatorLeft:
            return {"indicatorLeft"};
        case InputAction::IndicatorRight:
            return {"indicatorRight"};
        case InputAction::Hazard:
            return {"hazard"};
        case InputAction::Seatbelt:
            return {"seatbelt"};
        case InputAction::Gear:
            return {"gear"};
        case InputAction::Pause:
            // Escape pauses the game, and on a panel over it goes back.
            return {"pause", "back"};
        case InputAction::MenuBack:
            return {"back"};
        default:
            // An empty list makes shortcutTarget give up before it walks the UI.
            return {};
    }
}

bool hasShortcut(const std::string& shortcut, const std::vector<std::string_view>& names) {
    // The empty check comes first so that an element without a shortcut can't match, whatever the
    // list holds.
    return !shortcut.empty() && std::find(names.begin(), names.end(), shortcut) != names.end();
}

float axisUnit(Sint16 raw) {
    // The negative end of the range is one larger than the positive: -32768 / 32767 falls just
    // below -1, and the clamp brings it back to exactly -1.
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

// A control can be enabled itself and still be unusable because the UI group around it is not
// interactable; both have to hold.
bool usable(const Component& c) {
    return c.isActiveAndEnabled() && groupStateOf(c.object()).interactable;
}

}  // namespace

InputDevices::InputDevices(World& world, UiSystem& ui, std::filesystem::path keyMapFile)
    : InputDevices(world, ui, KeyMap::load(keyMapFile)) {}

InputDevices::InputDevices(World& world, UiSystem& ui, KeyMap keyMap)
    : world_(world), ui_(ui), keyMap_(std::move(keyMap)) {
    // Counted by SDL, so this leaves the subsystem as the window code set it.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        controllerSubsystem_ = true;
    else
        logWarning("game controllers are not available ({}); playing without them", SDL_GetError());
}

// Controls are let go first, while the world and UI can still be told. Controllers are closed
// before the subsystem quits, and the quit runs only if this object's own init succeeded, which
// keeps SDL's count balanced.
InputDevices::~InputDevices() {
    letGoOfDrivingControls();
    ui_.setHorizontal(0.0f);
    for (auto& [id, gc] : opened_) SDL_GameControllerClose(gc);
    opened_.clear();
    if (controllerSubsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void InputDevices::setKeyMap(KeyMap map) {
    // Taken under the old bindings, so a key that stays down through the change produces proper
    // edges: an action it no longer drives is released, and one it now drives is pressed.
    const Held before = heldNow();
    keyMap_ = std::move(map);
    fireEdges(before);
}

void InputDevices::beginFrame() {
    // Nothing carries over yet: a frame's presses are gathered by the events
    // and written out in endFrame.
}

void InputDevices::endFrame() {
    applyDrivingControls();
    // Cleared only after applyDrivingControls has read it; clearing first would lose taps that
    // ended before the frame did.
    latched_.fill(false);
    // The steering keys and stick as one axis, for what turns by them outside
    // the driving controls (the garage's car).
    ui_.setHorizontal(actionValue(InputAction::Right) - actionValue(InputAction::Left));
}

// ---- state ----

float InputDevices::actionValue(InputAction action) const {
    // The strongest source wins rather than the sum: a bound key or button that is down gives 1,
    // an axis gives its share, and two half-pushed sticks still give one half.
    const KeyMap::Binding& b = keyMap_.binding(action);
    float v = 0.0f;
    for (SDL_Keycode k : b.keys)
        if (keysDown_.count(k)) v = 1.0f;
    const float dz = keyMap_.deadZone();
    for (const auto& [id, pad] : controllers_) {
        for (const ControllerInput& in : b.controller) {
            if (in.kind == ControllerInput::Kind::Button) {
                if (in.button >= 0 && in.button < SDL_CONTROLLER_BUTTON_MAX &&
                    pad.buttons[static_cast<size_t>(in.button)])
                    v = 1.0f;
            } else if (in.axis >= 0 && in.axis < SDL_CONTROLLER_AXIS_MAX) {
                // Past the dead zone the travel is stretched back to 0..1,
                // so the first bit of push is gentle rather than a jump.
                const float travel = pad.axes[static_cast<size_t>(in.axis)] * in.direction;
                // With a dead zone of 0.2, a travel of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. The
                // direction has already been multiplied in, so a push the opposite way is negative
                // and fails the test, which lets two actions share one axis.
                if (travel > dz) v = std::max(v, std::min((travel - dz) / (1.0f - dz), 1.0f));
            }
        }
    }
    return v;
}

InputDevices::Held InputDevices::heldNow() const {
    Held h{};
    for (int i = 0; i < kInputActionCount; ++i) {
        const auto a = static_cast<InputAction>(i);
        const float v = actionValue(a);
        // Driving actions count as held from the first travel past the dead zone, because their
        // strength matters. Other actions need 0.5 after the stretch, which with a dead zone of
        // 0.2 means a raw travel of 0.6.
        h[static_cast<size_t>(i)] = isDrivingAction(a) ? v > 0.0f : v >= kAxisPressThreshold;
    }
    return h;
}

void InputDevices::fireEdges(const Held& before) {
    const Held now = heldNow();
    for (int i = 0; i < kInputActionCount; ++i) {
        const auto idx = static_cast<size_t>(i);
        // Edges belong to actions, not keys: with two keys bound to one action, pressing the
        // second or letting go of the first changes nothing here.
        if (before[idx] == now[idx]) continue;
        const auto a = static_cast<InputAction>(i);
        if (isDrivingAction(a)) {
            // Only the press is noted. The release leaves the latch set, so the tap is still there
            // when endFrame looks.
            if (now[idx]) latched_[idx] = true;
        } else if (isMenuAction(a) && a != InputAction::MenuBack) {
            // Menu moves happen once per press and have no release step. MenuBack is kept out of
            // this branch because it works through the "back" shortcut.
            if (now[idx]) menuAction(a);
        } else if (now[idx]) {
            pressShortcut(a);
        } else {
            releaseShortcut(a);
        }
    }
}

// ---- events ----

bool InputDevices::handleEvent(const SDL_Event& e) {
    // Must be read before the switch below changes any device state, or fireEdges would find no
    // difference.
    const Held before = heldNow();
    bool used = false;
    switch (e.type) {
        case SDL_KEYDOWN:
            // A repeat of a bound key is still reported as used, although it changes no state.
            used = !keyMap_.actionsForKey(e.key.keysym.sym).empty();
            // Auto-repeat would click the gear button over and over.
            if (used && !e.key.repeat) keysDown_.insert(e.key.keysym.sym);
            break;
        case SDL_KEYUP:
            used = !keyMap_.actionsForKey(e.key.keysym.sym).empty();
            // Erased even when the key has no binding now, since the key map may have been
            // replaced while it was down.
            keysDown_.erase(e.key.keysym.sym);
            break;
        case SDL_WINDOWEVENT:
            // Keys let go while another window has the focus never come back
            // up here; drop them rather than drive on with a stuck pedal.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAllKeys();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            used = pointerEvent(e);
            break;
        case SDL_MOUSEWHEEL:
            // A flipped wheel reports its movement with the opposite sign, so it is turned back to
            // give the UI one convention.
            ui_.wheel(e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f));
            used = true;
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            used = controllerEvent(e);
            break;
        default:
            break;
    }
    // One comparison covers all the cases above, so losing the focus or unplugging a controller
    // releases held shortcuts just as a key-up does.
    fireEdges(before);
    return used;
}

void InputDevices::releaseAllKeys() {
    keysDown_.clear();
    // The controllers stay in the map with their state zeroed; a stick that is still pushed reads
    // as centred until its next axis event.
    for (auto& [id, pad] : controllers_) pad = ControllerState{};
}

// Mouse positions come in window units, which can differ from screen pixels. In an 800x600 window
// with a 1600x1200 screen, (100, 50) becomes (200, 100). If the window is not found or has a zero
// size, the position is passed on unscaled, which also avoids a division by zero.
glm::vec2 InputDevices::toScreen(uint32_t windowId, float x, float y) const {
    glm::vec2 scale(1.0f);
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        const glm::ivec2 screen = ui_.screenSize();
        if (ww > 0 && wh > 0)
            scale = {static_cast<float>(screen.x) / static_cast<float>(ww),
                     static_cast<float>(screen.y) / static_cast<float>(wh)};
    }
    return {x * scale.x, y * scale.y};
}

// The UI gets one pointer at a time. Whoever presses first, the mouse or one finger, owns it until
// its own release, so presses and releases reach the UI in matching pairs.
bool InputDevices::pointerEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL echoes touches as mouse events; the finger itself is handled.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                return false;
            const glm::vec2 p = toScreen(e.button.windowID, static_cast<float>(e.button.x),
                                         static_cast<float>(e.button.y));
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                if (pointerOwner_ == PointerOwner::Finger) return false;
                pointerOwner_ = PointerOwner::Mouse;
                ui_.pointerDown(p);
            } else {
                // A release counts only if its press was taken; one whose press was refused during
                // a touch must not end anything.
                if (pointerOwner_ != PointerOwner::Mouse) return false;
                pointerOwner_ = PointerOwner::None;
                ui_.pointerUp(p);
            }
            return true;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID || pointerOwner_ == PointerOwner::Finger)
                return false;
            // Moves with no button down still count for the pointer axes.
            ui_.pointerMove(toScreen(e.motion.windowID, static_cast<float>(e.motion.x),
                                     static_cast<float>(e.motion.y)));
            return true;
        }
        default:
            break;
    }

    // Fingers: positions are 0..1 across the window.
    const SDL_TouchFingerEvent& f = e.tfinger;
    if (f.touchId == SDL_MOUSE_TOUCHID) return false;  // touches SDL made from the mouse
    const glm::ivec2 screen = ui_.screenSize();
    const glm::vec2 p{f.x * static_cast<float>(screen.x), f.y * static_cast<float>(screen.y)};
    // A finger is recognised by its touch device and finger id together; moves and lifts of other
    // fingers are ignored.
    const bool ours =
        pointerOwner_ == PointerOwner::Finger && f.touchId == touchId_ && f.fingerId == fingerId_;
    switch (e.type) {
        case SDL_FINGERDOWN:
            // The mouse's hold blocks a finger here too, not only another finger's.
            if (pointerOwner_ != PointerOwner::None) return false;  // a second finger
            pointerOwner_ = PointerOwner::Finger;
            touchId_ = f.touchId;
            fingerId_ = f.fingerId;
            ui_.pointerDown(p);
            return true;
        case SDL_FINGERMOTION:
            if (!ours) return false;
            ui_.pointerMove(p);
            return true;
        case SDL_FINGERUP:
            if (!ours) return false;
            pointerOwner_ = PointerOwner::None;
            ui_.pointerUp(p);
            return true;
        default:
            return false;
    }
}

bool InputDevices::controllerEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
            if (!gc) {
                logWarning("game controller {} could not be opened: {}", e.cdevice.which,
                           SDL_GetError());
                return true;
            }
            // The added event carries a device index, while the later events carry an instance id.
            // Both maps are keyed by the instance id so that those events find their entry.
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
            if (opened_.count(id)) {
                // Announced twice (at start-up SDL lists what is plugged in):
                // drop the extra reference the second open took.
                SDL_GameControllerClose(gc);
                return true;
            }
            opened_[id] = gc;
            // Creates the zeroed state entry, so the controller is known before its first button
            // or axis event.
            controllers_[id];
            const char* name = SDL_GameControllerName(gc);
            logInfo("game controller connected: {}", name ? name : "unnamed");
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const SDL_JoystickID id = e.cdevice.which;
            controllers_.erase(id);  // whatever it held lets go
            if (auto it = opened_.find(id); it != opened_.end()) {
                SDL_GameControllerClose(it->second);
                opened_.erase(it);
                logInfo("game controller disconnected");
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Guards the array index against button numbers beyond the ones SDL names; such an
            // event is still reported as used.
            if (e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX)
                controllers_[e.cbutton.which].buttons[e.cbutton.button] =
                    e.type == SDL_CONTROLLERBUTTONDOWN;
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis < SDL_CONTROLLER_AXIS_MAX)
                controllers_[e.caxis.which].axes[e.caxis.axis] = axisUnit(e.caxis.value);
            return true;
        default:
            return false;
    }
}

// ---- driving controls ----

void InputDevices::applyDrivingControls() {
    // For gas tapped and released within one frame, actionValue is 0 but the latch is set, so the
    // control gets a full 1. A value above 0 is used as it is, latch or not.
    auto value = [this](InputAction a) {
        const float v = actionValue(a);
        // A tap that came and went between two frames still drives one frame.
        return v == 0.0f && latched_[static_cast<size_t>(a)] ? 1.0f : v;
    };
    const float gas = value(InputAction::Gas);
    const float brake = value(InputAction::Brake);
    const float handbrake = value(InputAction::Handbrake);
    const float left = value(InputAction::Left);
    const float right = value(InputAction::Right);

    // The full set is gathered before any control is touched. Comparing it with last frame's set
    // lets a control that stays held keep its press instead of being released and pressed again.
    std::vector<std::pair<PressControl*, float>> wanted;
    const auto buttons = world_.objectsOfType<ControlButton>();
    for (ControlButton* b : *buttons) {
        if (!usable(*b)) continue;
        const std::string& role = b->role();
        // A role outside these five gives 0, so such a button is never pressed from here.
        const float v = role == "gas"         ? gas
                        : role == "brake"     ? brake
                        : role == "handbrake" ? handbrake
                        : role == "left"      ? left
                        : role == "right"     ? right
                                              : 0.0f;
        if (v > 0.0f) wanted.emplace_back(b, v);
    }
    // Tests the two sides separately, not their difference: with both fully held, steer is 0 but
    // the wheel still counts as held, in the middle.
    if (left > 0.0f || right > 0.0f) {
        const float steer = std::clamp(right - left, -1.0f, 1.0f);
        const auto wheels = world_.objectsOfType<SteeringWheel>();
        for (SteeringWheel* w : *wheels) {
            if (!usable(*w)) continue;
            wanted.emplace_back(w, steer);
            // The picture turns with the keys too; a finger on the wheel wins.
            if (!w->grabbed()) w->angle = steer * std::max(w->maxAngle, 0.0f);
        }
    }
    // Gas or steering from keys, a stick or a trigger holds the wheel as a
    // hand on it would.
    const float grip = std::max(gas, std::max(left, right));
    if (grip > 0.0f)
        for (WheelGrip* g : world_.findObjectsOfType<WheelGrip>())
            if (usable(*g)) wanted.emplace_back(g, 1.0f);

    // Releases what was pressed last frame and is not wanted now. That includes a control whose
    // key is still down but which became unusable, for example because its group stopped being
    // interactable. References that give null are skipped.
    for (const Ref<PressControl>& r : devicePressed_) {
        PressControl* c = r.get();
        if (!c) continue;
        const bool still =
            std::any_of(wanted.begin(), wanted.end(), [c](const auto& w) { return w.first == c; });
        if (!still) c->setDeviceDown(false);
    }
    devicePressed_.clear();
    for (auto& [c, v] : wanted) {
        // Called again in each frame the control is held, so a changing stick or trigger value
        // keeps reaching it.
        c->setDeviceDown(true, v);
        devicePressed_.emplace_back(c);
    }
}

void InputDevices::letGoOfDrivingControls() {
    for (const Ref<PressControl>& r : devicePressed_)
        if (PressControl* c = r.get()) c->setDeviceDown(false);
    devicePressed_.clear();
}

// ---- menus ----

bool InputDevices::drivingControlsInReach() const {
    // Asks whether a press at the control's centre would arrive at the control's own object. A
    // panel drawn over it takes the hit instead, and the keys then move the menu focus.
    auto reachable = [this](const Component& c) {
        if (!usable(c)) return false;
        const RectTransform* r = c.getComponent<RectTransform>();
        if (!r) return false;  // not on screen: nothing a finger could reach
        const UiRect rect = r->screenRect();
        return UiSystem::receiverFor(ui_.hitTest(rect.center()), PointerPhase::Press) == &c.object();
    };
    // One reachable control is enough to keep the keys for driving, so the search stops at the
    // first.
    for (ControlButton* b : world_.findObjectsOfType<ControlButton>())
        if (reachable(*b)) return true;
    for (SteeringWheel* w : world_.findObjectsOfType<SteeringWheel>())
        if (reachable(*w)) return true;
    return false;
}

void InputDevices::menuAction(InputAction action) {
    // While the car can be driven the same keys steer and pedal.
    if (drivingControlsInReach()) return;
    UiFocus& focus = ui_.focus();
    switch (action) {
        case InputAction::MenuUp:
            focus.move(FocusMove::Up);
            break;
        case InputAction::MenuDown:
            focus.move(FocusMove::Down);
            break;
        case InputAction::MenuLeft:
            focus.move(FocusMove::Left);
            break;
        case InputAction::MenuRight:
            focus.move(FocusMove::Right);
            break;
        case InputAction::MenuPress:
            focus.press();
            break;
        default:
            break;
    }
}

// ---- shortcuts ----

Component* InputDevices::shortcutTarget(InputAction action) const {
    const std::vector<std::string_view> names = shortcutsFor(action);
    if (names.empty()) return nullptr;
    Component* top = nullptr;
    walkUi(world_, [&](const UiNode& n) {
        if (!n.group.interactable) return;
        for (const auto& c : n.object.components()) {
            if (!c->isActiveAndEnabled()) continue;
            // Buttons act on a click and PointerEvents on a press. The hit test below has to ask
            // for the same phase, as the object that receives one need not receive the other.
            PointerPhase phase = PointerPhase::Click;
            if (auto* b = dynamic_cast<Button*>(c.get())) {
                if (!hasShortcut(b->shortcut, names) || !b->isInteractable()) continue;
            } else if (auto* pe = dynamic_cast<PointerEvents*>(c.get())) {
                if (!hasShortcut(pe->shortcut, names) || !pe->takesPointer(PointerPhase::Press))
                    continue;
                phase = PointerPhase::Press;
            } else {
                continue;
            }
            // Only what a tap at its centre would reach: not under a panel.
            const glm::vec2 at = n.canvas.canvasToScreen(n.placement.canvasCenter());
            // The receiver must be this very object. Even a matching element is passed over when
            // its centre is covered or when another object handles the phase for it.
            if (UiSystem::receiverFor(ui_.hitTest(at), phase) != &n.object) continue;
            top = c.get();  // later in draw order is on top
        }
    });
    return top;
}

void InputDevices::pressShortcut(InputAction action) {
    const auto idx = static_cast<size_t>(action);
    // Looked up afresh at the press, so the same key can reach the pause button now and a panel's
    // back button once that panel is open.
    Component* target = shortcutTarget(action);
    if (!target) return;
    if (auto* b = dynamic_cast<Button*>(target)) {
        // A button is finished with this one click: nothing is stored, so the later key release
        // finds an empty slot and does nothing.
        world_.guarded(*b, "shortcut click", [b] { b->click(); });
        return;
    }
    auto* pe = dynamic_cast<PointerEvents*>(target);
    if (!pe || pe->pressed()) return;  // a finger holds it already
    PointerEvent ev;
    ev.phase = PointerPhase::Press;
    // If the element has no placement, the event keeps its default positions and is still sent.
    if (auto p = placeUi(pe->object()))
        ev.screen = ev.pressScreen = p->canvas->canvasToScreen(p->canvasCenter());
    ev.ui = &ui_;
    world_.guarded(*pe, "shortcut press", [pe, &ev] { pe->onPointer(ev); });
    // Remembered only if the element really took the press. The release then goes to this same
    // element, even if something else has come on top by that time.
    if (pe->pressed()) pressedElement_[idx] = Ref<Component>(pe);
}

void InputDevices::releaseShortcut(InputAction action) {
    const auto idx = static_cast<size_t>(action);
    Component* c = pressedElement_[idx].get();
    // The slot is emptied before the checks below, so an early return can't leave an old element
    // for the next release. The pointer was read first for the same reason.
    pressedElement_[idx].reset();
    // An empty slot gives null here as well, since a dynamic_cast of a null pointer is null, and
    // the check below covers both cases.
    auto* pe = dynamic_cast<PointerEvents*>(c);
    // A finger that took hold meanwhile releases it when it lifts.
    if (!pe || !pe->pressed() || ui_.pressedObject() == &pe->object()) return;
    PointerEvent ev;
    ev.phase = PointerPhase::Release;
    // The position is worked out again because the element may have moved since the press.
    if (auto p = placeUi(pe->object()))
        ev.screen = ev.pressScreen = p->canvas->canvasToScreen(p->canvasCenter());
    ev.ui = &ui_;
    world_.guarded(*pe, "shortcut release", [pe, &ev] { pe->onPointer(ev); });
}

}  // namespace rr
