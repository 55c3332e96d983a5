#include "app/steps/KeySteps.h"

#include <SDL_events.h>
#include <SDL_keyboard.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ScriptRunner.h"
#include "engine/input/InputDevices.h"
#include "engine/ui/UiSystem.h"

namespace rr {

namespace {

using nlohmann::json;

SDL_Event keyEvent(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    return e;
}

// The key names of a step's "key": one SDL key name or a list of them.
std::vector<SDL_Keycode> keysOf(const json& step) {
    std::vector<std::string> names;
    const json& k = step.at("key");
    if (k.is_string()) {
        names.push_back(k.get<std::string>());
    } else if (k.is_array() && !k.empty()) {
        for (const json& n : k) {
            if (!n.is_string()) throw std::runtime_error("key: a list of key names, not " + n.dump());
            names.push_back(n.get<std::string>());
        }
    } else {
        throw std::runtime_error("key: a key name or a list of them, not " + k.dump());
    }
    std::vector<SDL_Keycode> keys;
    for (const std::string& n : names) {
        const SDL_Keycode code = SDL_GetKeyFromName(n.c_str());
        if (code == SDLK_UNKNOWN)
            throw std::runtime_error("key: unknown key name '" + n + "' (SDL names: Up, Return, Escape, W, ...)");
        keys.push_back(code);
    }
    return keys;
}

UiSystem& uiOf(ScriptRun& run) {
    UiSystem* ui = run.world().system<UiSystem>();
    if (!ui) throw std::runtime_error("this game has no UiSystem");
    return *ui;
}

// Each key goes down and comes up again within the step, through the same
// devices the window feeds, with the default key map. No frame runs.
void keyStep(ScriptRun& run, const json& step) {
    const std::vector<SDL_Keycode> keys = keysOf(step);
    InputDevices devices(run.world(), uiOf(run), KeyMap::defaults());
    for (SDL_Keycode code : keys) {
        devices.beginFrame();
        devices.handleEvent(keyEvent(SDL_KEYDOWN, code));
        devices.handleEvent(keyEvent(SDL_KEYUP, code));
        devices.endFrame();
    }
}

// The keyboard a script holds keys down on for the rest of its run: every
// frame it presses what its keys press then (controls that came up since, as
// the window's keyboard does); keys still down when the run ends come up.
struct HeldKeys : ScriptRun::Keeper {
    HeldKeys(World& world, UiSystem& ui) : devices(world, ui, KeyMap::defaults()) {}
    void beforeFrame() override {
        if (down.empty()) return;
        devices.beginFrame();
        devices.endFrame();
    }
    InputDevices devices;
    std::set<SDL_Keycode> down;
};

HeldKeys& heldKeys(ScriptRun& run) {
    if (auto* k = dynamic_cast<HeldKeys*>(run.keeper("heldKeys"))) return *k;
    return static_cast<HeldKeys&>(
        run.keep("heldKeys", std::make_unique<HeldKeys>(run.world(), uiOf(run))));
}

void keyUpOrDown(ScriptRun& run, const json& step, bool pressing) {
    const std::vector<SDL_Keycode> keys = keysOf(step);
    HeldKeys& held = heldKeys(run);
    for (SDL_Keycode code : keys) {
        const bool isDown = held.down.count(code) > 0;
        if (pressing && isDown)
            throw std::runtime_error(std::string("key '") + SDL_GetKeyName(code) +
                                     "' is already down (keyUp lets it go)");
        if (!pressing && !isDown)
            throw std::runtime_error(std::string("key '") + SDL_GetKeyName(code) +
                                     "' is not down (keyDown presses it)");
    }
    held.devices.beginFrame();
    for (SDL_Keycode code : keys) {
        held.devices.handleEvent(keyEvent(pressing ? SDL_KEYDOWN : SDL_KEYUP, code));
        if (pressing)
            held.down.insert(code);
        else
            held.down.erase(code);
    }
    held.devices.endFrame();
}

}  // namespace

void registerKeySteps(ScriptSteps& steps) {
    steps.add("key", {{"key"}, keyStep});
    steps.add("keyDown", {{"key"}, [](ScriptRun& run, const json& step) { keyUpOrDown(run, step, true); }});
    steps.add("keyUp", {{"key"}, [](ScriptRun& run, const json& step) { keyUpOrDown(run, step, false); }});
}

}  // namespace rr
