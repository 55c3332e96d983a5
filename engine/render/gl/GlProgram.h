#pragma once

// A linked shader program. Sources are written without a #version line in the
// common subset of GLSL 3.30 core and GLSL ES 3.00; the prefix for the
// context's kind is put in front when compiling.

#include <string>
#include <string_view>

namespace rr {

class GlProgram {
public:
    GlProgram() = default;
    // Throws std::runtime_error with the compiler's log, naming the program.
    GlProgram(std::string_view name, std::string_view vertex, std::string_view fragment);
    ~GlProgram();
    GlProgram(GlProgram&& o) noexcept : id_(o.id_) { o.id_ = 0; }
    GlProgram& operator=(GlProgram&& o) noexcept;

    unsigned id() const { return id_; }
    void use() const;
    int uniform(const char* name) const;

    // The prefix put in front of every source.
    static std::string prefix(bool es);

private:
    unsigned id_ = 0;
};

}  // namespace rr
