#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "app/Game.h"

namespace rr {

// Windowed play: opens the game's window (fitted to the display, resizable,
// landscape as the device is), starts the first scene and runs frames at real
// time until the window is closed. The window's drawable size is the device's
// screen, so the UI lays out for it. F11 and Alt+Enter toggle fullscreen, F12
// writes a screenshot into the user's data folder; every other event goes to
// the input devices. --frames or --seconds close it after that much;
// --frame-log writes each frame's time. Throws GlContextError when no window
// can be opened.
int runWindow(Game& game);

// --frame-log's summary of the frames' times (nearest-rank percentiles).
struct FrameTimes {
    size_t frames = 0;
    double medianMs = 0.0, p95Ms = 0.0, longestMs = 0.0;
};
FrameTimes summarizeFrameTimes(std::vector<double> ms);

// Where F12 puts a screenshot taken now:
// <data>/roadrules/screenshots/roadrules-YYYYMMDD-HHMMSS[-n].png, a name not
// taken yet.
std::filesystem::path nextScreenshotPath(const std::filesystem::path& folder);

}  // namespace rr
