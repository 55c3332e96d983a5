/*
 * Opens an SDL window with a GL context, trying desktop OpenGL 3.3 core first and GLES 3.0 second,
 * then loads the GL functions and notes what the driver offers. The order matters: the driver hint
 * comes before SDL's video starts, the attributes before the window, and a current context before
 * the functions are loaded. A failure on the way releases what was made so far and ends in a
 * GlContextError.
 */
#include "engine/render/gl/GlContext.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/render/gl/Gl.h"

namespace rr {

namespace {

std::string sdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "no reason given";
}

void askFor(bool es) {
    // SDL keeps these attributes between calls, so the second attempt starts from the defaults and
    // not from what the first one asked for.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The renderer draws into framebuffers of its own: the window needs no depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

}  // namespace

GlContext::GlContext(const GlContextOptions& o) {
    if (o.preferOffscreen && !std::getenv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw GlContextError("cannot start SDL's video: " + sdlError());
    const char* driver = SDL_GetCurrentVideoDriver();
    driver_ = driver ? driver : "?";

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    int width = std::max(o.width, 1), height = std::max(o.height, 1);
    SDL_Rect usable{};
    if (o.fitToDisplay && !o.fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
        usable.w > 0 && usable.h > 0 && (width > usable.w || height > usable.h)) {
        // The tighter side sets the scale: 1280 x 720 on a usable 1024 x 700 gives min(0.8, 0.97)
        // = 0.8, so the window becomes 1024 x 576.
        const double k = std::min(double(usable.w) / width, double(usable.h) / height);
        width = std::max(1, int(width * k));
        height = std::max(1, int(height * k));
    }

    std::string failures;
    for (bool es : {false, true}) {
        askFor(es);
        // SDL reads the attributes when it creates the window, so each attempt needs a window of
        // its own.
        window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, flags);
        if (!window_) {
            failures += fmt::format("{}window: {}", failures.empty() ? "" : "; ", sdlError());
            continue;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_) {
            es_ = es;
            break;
        }
        failures += fmt::format("{}{} context: {}", failures.empty() ? "" : "; ",
                                es ? "GLES 3.0" : "OpenGL 3.3 core", sdlError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!context_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw GlContextError(fmt::format("cannot make a GL context on the '{}' video driver: {}",
                                         driver_, failures));
    }
    fullscreen_ = o.fullscreen;
    SDL_GL_MakeCurrent(window_, context_);
    try {
        loadGlFunctions(&SDL_GL_GetProcAddress);
    } catch (const std::exception& e) {
        // The destructor does not run for a constructor that throws, so the context, the window
        // and the video subsystem are released here by hand.
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw GlContextError(e.what());
    }
    // Shader sources get their #version prefix by this global flag, so it must be set before the
    // first program is compiled.
    glIsEs = es_;
    if (SDL_GL_SetSwapInterval(o.vsync ? 1 : 0) != 0 && o.vsync)
        logDebug("vsync is not available: {}", sdlError());
    const GLubyte* name = glGetString(GL_RENDERER);
    const GLubyte* version = glGetString(GL_VERSION);
    renderer_ = name ? reinterpret_cast<const char*>(name) : "?";
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    logInfo("GL: {} ({}) on the '{}' video driver", renderer_,
            version ? reinterpret_cast<const char*>(version) : "?", driver_);
}

GlContext::~GlContext() {
    // The context goes before the window it was made for, and SDL's video last.
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 GlContext::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

void GlContext::makeCurrent() {
    SDL_GL_MakeCurrent(window_, context_);
}

void GlContext::swap() {
    SDL_GL_SwapWindow(window_);
}

void GlContext::setFullscreen(bool on) {
    if (on == fullscreen_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWarning("cannot {} fullscreen: {}", on ? "go" : "leave", sdlError());
        return;
    }
    // Reached only when SDL agreed, so after a failed switch the flag still tells the real state
    // and the call can be repeated.
    fullscreen_ = on;
}

}  // namespace rr
