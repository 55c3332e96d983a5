// roadrules: the game's executable. Windowed play, headless runs and scenario
// scripts all start here.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "app/Game.h"
#include "app/Headless.h"
#include "app/Options.h"
#include "app/ReplayRun.h"
#include "app/ScriptRunner.h"
#include "app/Window.h"
#include "app/steps/AutopilotSteps.h"
#include "engine/platform/DataDir.h"
#include "engine/render/gl/GlContext.h"

using namespace rr;

namespace {

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

int runScriptMode(Game& game, const GameOptions& o) {
    nlohmann::json report;
    int code = 0;
    try {
        report = runScript(game, o.script);
    } catch (const ScriptError& e) {
        std::cerr << "roadrules: script " << o.script.string() << ": " << e.what() << "\n";
        report = e.report();
        code = 1;
    }
    // Replace, not throw, on bytes that are not UTF-8 (a store key written by
    // another program, a quoted file): the report must come out whatever it holds.
    const std::string text =
        report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (o.report) {
        std::ofstream f(*o.report, std::ios::binary | std::ios::trunc);
        f << text;
        f.close();  // a full disk shows only when the buffer goes out
        if (f.fail()) {
            std::cerr << "roadrules: cannot write the report to " << o.report->string() << ": "
                      << std::strerror(errno) << "\n";
            return 1;
        }
    } else {
        std::cout << text << std::flush;
        if (!std::cout) {
            std::cerr << "roadrules: cannot write the report to standard output\n";
            return 1;
        }
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    GameOptions o;
    try {
        o = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "roadrules: " << e.what() << "\n";
        return 2;
    }
    if (o.help) {
        std::cout << usageText();
        return 0;
    }
    if (o.version) {
        std::cout << "roadrules 0.1.0\n";
        return 0;
    }
    if (o.funnel) return printFunnel(o, std::cout, std::cerr);
    if (!o.replay.empty()) {
        Log::get().setEchoLevel(std::max(o.logLevel, LogLevel::Warning));
        try {
            return o.watch ? runReplayWatch(o, argv[0], std::cerr)
                           : runReplayMode(o, argv[0], std::cout, std::cerr);
        } catch (const std::exception& e) {
            std::cerr << "roadrules: replay: " << e.what() << "\n";
            return 1;
        }
    }

    // Scripts keep standard output for their report; the log echoes to stderr.
    Log::get().setEchoLevel(o.script.empty() ? o.logLevel
                                             : std::max(o.logLevel, LogLevel::Warning));

    bool windowed = false;
    if (!o.headless) {
        windowed = haveDisplay();
        if (!windowed) {
            std::cerr << "roadrules: no display found; running the headless demo instead\n";
            o.headless = true;
            // Unless asked for a scene or a script: the autopilot drives the levels.
            if (o.scene.empty() && o.script.empty()) o.demo = true;
        }
    }

    if (o.demo) {
        // The demo pays coins and unlocks levels: keep the player's own game out of it.
        o.scene = demoScene(o.demoParking);
        if (o.store.empty()) {
            try {
                o.store = userDataHome() / "roadrules" / "demo-store.db";
            } catch (const std::exception& e) {
                std::cerr << "roadrules: --demo: cannot place its saved game (" << e.what()
                          << "); give one with --store PATH\n";
                return 1;
            }
        }
        // A window plays on until it is closed (or --frames/--seconds say otherwise).
        if (!o.frames && !o.seconds && o.headless) o.seconds = 90.0;
    }

    try {
        Game game(o, argv[0]);
        if (o.demo) prepareDemo(game, o.demoParking);
        if (!o.script.empty()) {
            if (o.render) {
                try {
                    game.startRendering(haveDisplay());
                } catch (const GlContextError& e) {
                    std::cerr << "roadrules: --render: " << e.what() << "\n";
                    return 1;
                }
            }
            return runScriptMode(game, o);
        }
        if (windowed) {
            try {
                return runWindow(game);
            } catch (const GlContextError& e) {
                std::cerr << "roadrules: cannot open a window (" << e.what()
                          << "); running the headless demo instead\n";
            }
        }
        runHeadless(game, std::cout);
        return 0;
    } catch (const ContentError& e) {
        std::cerr << "roadrules: content error: " << e.what() << "\n";
    } catch (const StoreError& e) {
        std::cerr << "roadrules: saved game: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "roadrules: " << e.what() << "\n";
    }
    return 1;
}
