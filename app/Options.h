#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/DeviceProfile.h"

namespace rr {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The driving mode's levels, which --level chooses from.
constexpr int kDemoLevels = 24;

struct GameOptions {
    bool help = false;
    bool version = false;
    bool funnel = false;  // --funnel: print the analytics funnel and exit
    bool headless = false;
    // --render: scripts draw every frame, in a window when there is a display.
    bool render = false;
    // --demo: level 1 of the driving mode driven by the autopilot.
    bool demo = false;
    bool demoParking = false;  // --demo-parking: the demo from parking level 1
    std::filesystem::path script;   // --script FILE
    std::filesystem::path replay;   // --replay FILE: a kept run played again
    bool watch = false;             // --watch: the replay in a window
    std::optional<int> moment;      // --moment N: around the Nth rule result
    std::string camera;             // --camera follow|above|zones
    std::filesystem::path capture;  // --capture FILE: the last frame shown
    std::filesystem::path store;    // --store PATH (default: the user's data folder)
    bool readOnlyStore = false;     // --read-only-store: look, never write
    std::filesystem::path content;  // --content DIR
    std::string scene;              // --scene NAME (default: build index 0)
    std::optional<int> frames;      // --frames N (run length; a window closes after them)
    std::optional<double> seconds;  // --seconds S
    std::optional<int> level;       // --level N: the demo starts at driving level N
    std::optional<int> graphics;    // --graphics N: the demo's graphics step ("GraphicQuality")
    std::filesystem::path frameLog;  // --frame-log FILE: each frame's time, then a summary
    LogLevel logLevel = LogLevel::Info;
    std::optional<std::filesystem::path> report;  // --report FILE (script report; default stdout)
    std::filesystem::path device;                 // --device FILE (a device profile)
    DeviceOverrides deviceFlags;                  // --memory-mb, --screen, --offline
    // A profile given in code (tests); --device is not read when it is set.
    // The flags apply on top of either.
    std::optional<DeviceProfile> deviceProfile;
};

// Throws UsageError naming the flag and what was wrong.
GameOptions parseOptions(const std::vector<std::string>& args);
std::string usageText();

}  // namespace rr
