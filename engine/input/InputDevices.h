#pragma once

// The desktop's input devices feeding the same controls a finger uses:
//
// - Mouse and touch go through the UiSystem's one pointer. Touch positions
//   come normalised and are scaled to the screen; the mouse events SDL makes
//   up from touches are dropped so a tap is not seen twice. Only the first
//   finger down is the pointer; further fingers are ignored until it lifts
//   (the UI has one pointer, and a second finger jumping it about would
//   release whatever the first one holds).
// - Keys and game controllers press driving controls (ControlButton by
//   role, and the steering wheel) through PressControl::setDeviceDown, so a
//   key and a finger on the same pedal keep it down until both let go.
//   Those controls are looked up in the loaded scenes every frame; an
//   inactive, disabled or non-interactable one is not pressed (and is let go
//   when it becomes so).
// - The other actions press the topmost Button or PointerEvents whose
//   `shortcut` names them, provided a tap at its centre would reach it (a
//   panel over the horn keeps H from honking, as it keeps a finger off it).
//   A Button clicks on key down; PointerEvents are pressed on key down and
//   released on key up (the horn sounds while held).
//
// Per frame: beginFrame(), handleEvent() for each polled event, endFrame(),
// then the world's frame. Discrete actions run their handlers inside
// handleEvent, as pointer handlers do; driving controls are written in
// endFrame, and a press that came and went within the frame still counts for
// that one frame.

#include <SDL_events.h>
#include <SDL_gamecontroller.h>
#include <glm/vec2.hpp>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/input/KeyMap.h"

namespace rr {

class Component;
class PressControl;
class UiSystem;
class World;

class InputDevices {
public:
    // Reads (or first writes) the key map file; opens the game-controller
    // subsystem, logging and going on without controllers if it cannot.
    InputDevices(World& world, UiSystem& ui, std::filesystem::path keyMapFile);
    // With a key map of its own and no file (scripts, tests).
    InputDevices(World& world, UiSystem& ui, KeyMap keyMap);
    ~InputDevices();
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;

    void beginFrame();
    // True when the event was input this class used.
    bool handleEvent(const SDL_Event& e);
    void endFrame();

    const KeyMap& keyMap() const { return keyMap_; }
    void setKeyMap(KeyMap map);
    // Game controllers currently open.
    int openControllers() const { return static_cast<int>(opened_.size()); }

    // How far an action is held by keys and controllers right now (0..1).
    float actionValue(InputAction action) const;

private:
    struct ControllerState {
        std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
        std::array<float, SDL_CONTROLLER_AXIS_MAX> axes{};  // -1..1, triggers 0..1
    };
    using Held = std::array<bool, kInputActionCount>;

    Held heldNow() const;
    // Fires the discrete actions whose held state changed since `before`.
    void fireEdges(const Held& before);
    // Arrows, Enter and the d-pad move and press the UI focus while no
    // driving control is within reach.
    void menuAction(InputAction action);
    bool drivingControlsInReach() const;
    void pressShortcut(InputAction action);
    void releaseShortcut(InputAction action);
    Component* shortcutTarget(InputAction action) const;

    bool pointerEvent(const SDL_Event& e);
    bool controllerEvent(const SDL_Event& e);
    void releaseAllKeys();
    // Window coordinates to UI screen pixels (they differ on high-density
    // displays, where the drawable is larger than the window).
    glm::vec2 toScreen(uint32_t windowId, float x, float y) const;
    void applyDrivingControls();
    void letGoOfDrivingControls();

    World& world_;
    UiSystem& ui_;
    KeyMap keyMap_;
    bool controllerSubsystem_ = false;

    std::set<SDL_Keycode> keysDown_;
    std::map<SDL_JoystickID, ControllerState> controllers_;
    std::map<SDL_JoystickID, SDL_GameController*> opened_;
    // Driving actions pressed at some point this frame.
    Held latched_{};
    // What each discrete action pressed (PointerEvents to release later).
    std::array<Ref<Component>, kInputActionCount> pressedElement_;
    // Driving controls this class holds down, to let go of the ones no
    // longer wanted.
    std::vector<Ref<PressControl>> devicePressed_;

    // The one pointer: a mouse button or the first finger.
    enum class PointerOwner { None, Mouse, Finger };
    PointerOwner pointerOwner_ = PointerOwner::None;
    SDL_TouchID touchId_ = 0;
    SDL_FingerID fingerId_ = 0;
};

}  // namespace rr
