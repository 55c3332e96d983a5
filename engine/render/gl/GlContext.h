#pragma once

// An SDL window with an OpenGL 3.3 core context (GLES 3.0 where desktop GL is
// not offered), for the game's window, scripts that take screenshots, tests
// and benchmarks. Without a display, SDL's offscreen driver gives a context on
// Mesa's software rasterizer with no X server at all; a hidden window is then
// just a place to hang the context on, and the renderer draws into its own
// framebuffers either way.

#include <glm/vec2.hpp>

#include <stdexcept>
#include <string>

struct SDL_Window;

namespace rr {

class GlContextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GlContextOptions {
    std::string title = "roadrules";
    int width = 1280;
    int height = 720;
    bool visible = true;  // false: a hidden window (scripts, tests, benchmarks)
    bool resizable = true;
    bool fullscreen = false;
    bool vsync = true;
    // Shrink the window, keeping its aspect, until it fits the display's usable area.
    bool fitToDisplay = false;
    // Use SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise, so
    // tests and benchmarks never open a window on someone's desktop.
    bool preferOffscreen = false;
};

class GlContext {
public:
    // Throws GlContextError saying what SDL or the driver refused.
    explicit GlContext(const GlContextOptions& options = {});
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    SDL_Window* window() const { return window_; }
    // The window's size in pixels as GL sees it (not in screen points).
    glm::ivec2 drawableSize() const;
    void makeCurrent();
    void swap();

    bool fullscreen() const { return fullscreen_; }
    // Desktop fullscreen at the display's own resolution; false restores the window.
    void setFullscreen(bool on);

    bool isEs() const { return es_; }
    // "x11", "offscreen", ...
    const std::string& videoDriver() const { return driver_; }
    // What the driver calls itself, for the log: "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& rendererName() const { return renderer_; }
    int maxSamples() const { return maxSamples_; }

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool es_ = false;
    std::string driver_;
    std::string renderer_;
    int maxSamples_ = 0;
};

}  // namespace rr
