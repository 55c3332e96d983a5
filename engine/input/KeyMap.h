#pragma once

// Which keys and game-controller inputs do what. The player's copy is a JSON
// file in the settings folder; it is written with the defaults when absent
// and never rewritten after that, so a hand edit (or a mistake in one) stays
// the player's to fix. docs/controls.md describes the format.

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

// The driving actions are held (they press ControlButtons and the steering
// wheel); the others press the UI element carrying the matching shortcut.
enum class InputAction {
    Gas,
    Brake,
    Handbrake,
    Left,
    Right,
    Horn,
    IndicatorLeft,
    IndicatorRight,
    Hazard,
    Seatbelt,
    Gear,
    Pause,
    Camera,
};
inline constexpr int kInputActionCount = 13;

// The name in the key-map file ("gas", "indicatorLeft", ...).
const char* inputActionName(InputAction action);
std::optional<InputAction> parseInputAction(std::string_view name);
// Gas, brake, hand brake and steering: analog, read once a frame.
inline bool isDrivingAction(InputAction a) {
    return a == InputAction::Gas || a == InputAction::Brake || a == InputAction::Handbrake ||
           a == InputAction::Left || a == InputAction::Right;
}

// One controller input: a button, or one direction of an axis ("leftx-" is
// the left stick pushed left; the triggers only go one way).
struct ControllerInput {
    enum class Kind { Button, Axis };
    Kind kind = Kind::Button;
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    SDL_GameControllerAxis axis = SDL_CONTROLLER_AXIS_INVALID;
    int direction = 1;  // +1 or -1 for an axis

    // "a", "leftshoulder", "righttrigger", "leftx-", "lefty+", ...; nullopt
    // for anything else.
    static std::optional<ControllerInput> parse(std::string_view name);
    std::string name() const;
    bool operator==(const ControllerInput&) const = default;
};

class KeyMap {
public:
    static constexpr float kDefaultDeadZone = 0.2f;

    struct Binding {
        std::vector<SDL_Keycode> keys;
        std::vector<ControllerInput> controller;
    };

    // The game's own layout (docs/controls.md lists it).
    static KeyMap defaults();
    // A key map is a few kilobytes; a larger file is refused unread.
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
    // The settings folder's key map: <user data>/roadrules/keymap.json.
    static std::filesystem::path defaultFile();

    // Reads the player's file. When it does not exist the defaults are
    // written there (a failed write is logged; the defaults are used anyway).
    // A file that cannot be read or parsed gives the defaults; an entry that
    // is wrong gives that action its defaults. Each problem is a logged error
    // naming the file and the entry. The file itself is never changed.
    static KeyMap load(const std::filesystem::path& file);
    // The same from a parsed document; problems are appended to `errors`
    // (without the file name).
    static KeyMap fromJson(const nlohmann::json& doc, std::vector<std::string>& errors);
    nlohmann::json toJson() const;

    const Binding& binding(InputAction a) const { return bindings_[static_cast<size_t>(a)]; }
    Binding& binding(InputAction a) { return bindings_[static_cast<size_t>(a)]; }
    // Stick and trigger travel (0..1) that counts as nothing.
    float deadZone() const { return deadZone_; }
    void setDeadZone(float d);

    // Every action a key is bound to.
    std::vector<InputAction> actionsForKey(SDL_Keycode key) const;

private:
    std::array<Binding, kInputActionCount> bindings_;
    float deadZone_ = kDefaultDeadZone;
};

}  // namespace rr
