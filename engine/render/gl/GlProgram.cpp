/*
 * Compiles a vertex and a fragment shader, links them and owns the resulting program by its id.
 * The prefix for the context's kind is chosen by glIsEs, so the context must be set up before a
 * program is built. An id of 0 means no program, the state of a default-made or moved-from object.
 */
#include "engine/render/gl/GlProgram.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "engine/render/gl/Gl.h"

namespace rr {

namespace {

unsigned compile(std::string_view program, GLenum kind, std::string_view body) {
    // GLSL wants #version ahead of everything but comments and blanks, so the prefix goes first
    // and the body must not bring its own.
    const std::string source = GlProgram::prefix(glIsEs) + std::string(body);
    const unsigned s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(fmt::format("the {} shader of '{}' does not compile: {}",
                                             kind == GL_VERTEX_SHADER ? "vertex" : "fragment",
                                             program, log));
    }
    return s;
}

}  // namespace

std::string GlProgram::prefix(bool es) {
    return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                "precision highp sampler2DShadow;\n"
              : "#version 330 core\n";
}

GlProgram::GlProgram(std::string_view name, std::string_view vertex, std::string_view fragment) {
    const unsigned vs = compile(name, GL_VERTEX_SHADER, vertex);
    unsigned fs = 0;
    try {
        fs = compile(name, GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        // Nothing owns the vertex shader yet, so it is deleted before the error goes on.
        glDeleteShader(vs);
        throw;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    // The shaders are still attached, so GL only marks them here and frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetProgramInfoLog(id_, sizeof log, nullptr, log);
        glDeleteProgram(id_);
        id_ = 0;
        throw std::runtime_error(fmt::format("shader program '{}' does not link: {}", name, log));
    }
}

GlProgram::~GlProgram() {
    if (id_ && glDeleteProgram) glDeleteProgram(id_);
}

GlProgram& GlProgram::operator=(GlProgram&& o) noexcept {
    if (this != &o) {
        if (id_) glDeleteProgram(id_);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

void GlProgram::use() const {
    glUseProgram(id_);
}

int GlProgram::uniform(const char* name) const {
    // A name the linked program does not use gives -1, and GL ignores uniform calls on that
    // location.
    return glGetUniformLocation(id_, name);
}

}  // namespace rr
