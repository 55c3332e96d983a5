#include "app/steps/KeySteps.h"

#include <SDL_events.h>
#include <SDL_keyboard.h>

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

// Each key goes down and comes up again within the step, through the same
// devices the window feeds, with the default key map. No frame runs.
void keyStep(ScriptRun& run, const json& step) {
    UiSystem* ui = run.world().system<UiSystem>();
    if (!ui) throw std::runtime_error("this game has no UiSystem");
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
    InputDevices devices(run.world(), *ui, KeyMap::defaults());
    for (SDL_Keycode code : keys) {
        devices.beginFrame();
        devices.handleEvent(keyEvent(SDL_KEYDOWN, code));
        devices.handleEvent(keyEvent(SDL_KEYUP, code));
        devices.endFrame();
    }
}

}  // namespace

void registerKeySteps(ScriptSteps& steps) {
    steps.add("key", {{"key"}, keyStep});
}

}  // namespace rr
