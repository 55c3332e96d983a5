/*
 * Gives input tests a UI world, the devices under test and SDL events made by hand, so no window
 * is needed. The makers fill zeroed SDL_Event structs; frameWith passes them to InputDevices
 * between beginFrame and endFrame and then runs one world frame. send and endFrame offer parts of
 * that sequence, without beginFrame. The devices are created on first use, so a test that wants
 * its own key map must write the file before then.
 */
#pragma once

// A UI world with the desktop devices attached, a throw-away settings folder
// for the key map, and makers of the SDL events the window would deliver.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/input/InputDevices.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace rr::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::path(testing::TempDir()) / "rr-input-XXXXXX").string();
        // mkdtemp replaces the six X in place, so pattern must be writable and holds the real name
        // afterwards.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        // With an error_code, remove_all reports a file error there instead of throwing it out of
        // the destructor, which would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    // The key map lies in a sub-folder that a new TempFolder lacks, and ofstream creates no
    // folders.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// ---- events ----
inline SDL_Event keyEvent(bool down, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    return e;
}
inline SDL_Event mouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT,
                             Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
inline SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// SDL gives finger positions as fractions of the window, 0 to 1, while the mouse makers take
// pixels.
inline SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id = 1, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
// padAxis has the same default id, so buttons and axes count as one controller.
inline SDL_Event padButton(bool down, SDL_GameControllerButton b, SDL_JoystickID pad = 42) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}
inline SDL_Event padAxis(SDL_GameControllerAxis a, int value, SDL_JoystickID pad = 42) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(a);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

class InputTest : public UiTest {
protected:
    InputTest() {
        SDL_Init(SDL_INIT_EVENTS);
        ui.setScreenSize(1920, 1080);
    }
    ~InputTest() override {
        // The devices may hold open controllers, so they must go while SDL is still running. Left
        // to member destruction, they would go only after SDL_Quit.
        devices_.reset();
        SDL_Quit();
    }

    std::filesystem::path keyMapFile() const {
        return settings_.path() / "roadrules" / "keymap.json";
    }
    InputDevices& devices() {
        if (!devices_) devices_ = std::make_unique<InputDevices>(world, ui, keyMapFile());
        return *devices_;
    }
    // One frame's worth of events, then the frame.
    template <class... E>
    void frameWith(const E&... events) {
        devices().beginFrame();
        (devices().handleEvent(events), ...);
        // The fold above passes the events in argument order, so a press and its release arrive in
        // that order within one frame.
        devices().endFrame();
        world.frame();
    }
    void send(const SDL_Event& e) { devices().handleEvent(e); }
    void endFrame() {
        devices().endFrame();
        world.frame();
    }

    TempFolder settings_;
    std::unique_ptr<InputDevices> devices_;
};

}  // namespace rr::test
