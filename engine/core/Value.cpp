/*
 * Reads a Value as a double and names its kind for error text, going by whichever alternative the
 * variant holds.
 */
#include "engine/core/Value.h"

#include <stdexcept>

namespace rr {

double Value::number() const {
    if (is<bool>()) return as<bool>() ? 1.0 : 0.0;
    if (is<int32_t>()) return as<int32_t>();
    if (is<float>()) return as<float>();
    if (is<double>()) return as<double>();
    throw std::invalid_argument(std::string("expected a number, got ") + kindName());
}

const char* Value::kindName() const {
    // Looked up by variant index, so the order must follow Value::Variant: index 4 is double.
    static const char* names[] = {"null",       "bool",          "int",   "float", "double",
                                  "string",     "colour",        "vec2",  "vec3",  "quat",
                                  "object ref", "component ref", "asset", "list",  "record"};
    return names[v.index()];
}

}  // namespace rr
