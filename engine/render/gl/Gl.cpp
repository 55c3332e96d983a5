/*
 * Defines a global pointer for each entry of RR_GL_FUNCTIONS and fills them from the current
 * context. One list drives both steps, so an entry added there is defined and loaded together. The
 * pointers are null until loadGlFunctions has run, which must come before the first GL call.
 */
#include "engine/render/gl/Gl.h"

#include <fmt/format.h>

#include <stdexcept>

namespace rr {

#define RR_GL_DEFINE(type, name) type name = nullptr;
RR_GL_FUNCTIONS(RR_GL_DEFINE)
#undef RR_GL_DEFINE

bool glIsEs = false;

void loadGlFunctions(void* (*getProc)(const char* name)) {
#define RR_GL_LOAD(type, name)                                        \
    name = reinterpret_cast<type>(getProc(#name));                    \
    if (!name)                                                        \
        throw std::runtime_error(                                     \
            fmt::format("the OpenGL driver has no {}; an OpenGL 3.3 " \
                        "or GLES 3.0 context is needed",              \
                        #name));
    RR_GL_FUNCTIONS(RR_GL_LOAD)
#undef RR_GL_LOAD
}

std::string glErrorText() {
    // Before loading there is no glGetError to ask, and that reads the same as no error.
    if (!glGetError) return {};
    // Asking also clears the error, so a second call does not report it again.
    switch (glGetError()) {
        case GL_NO_ERROR:
            return {};
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        default:
            return "an unknown GL error";
    }
}

}  // namespace rr
