#pragma once

// Enum fields that content writes as words ("point", "important") instead of
// numbers. Specialise EnumNames<E> with the words in enum order, then make
// FieldTraits<E> a NamedEnumTraits<E>; every component field of that enum
// type then reads and writes the words.

#include <array>
#include <string>

#include "engine/core/TypeRegistry.h"

namespace rr {

template <class E>
struct EnumNames;  // static constexpr std::array<const char*, N> kNames; static constexpr const
                   // char* kWhat

template <class E>
struct NamedEnumTraits {
    static TypeDesc desc() { return TypeDesc::of(FieldKind::String); }
    static Value toValue(const E& e) {
        const auto i = static_cast<size_t>(e);
        return Value(std::string(i < EnumNames<E>::kNames.size() ? EnumNames<E>::kNames[i] : "?"));
    }
    static void fromValue(const Value& v, E& out) {
        if (v.is<std::string>()) {
            const std::string& s = v.as<std::string>();
            for (size_t i = 0; i < EnumNames<E>::kNames.size(); ++i)
                if (s == EnumNames<E>::kNames[i]) {
                    out = static_cast<E>(i);
                    return;
                }
        }
        std::string options;
        for (const char* n : EnumNames<E>::kNames)
            options += std::string(options.empty() ? "" : ", ") + n;
        throw FieldError(std::string("expected a ") + EnumNames<E>::kWhat + " (" + options +
                         "), got " +
                         (v.is<std::string>() ? "'" + v.as<std::string>() + "'" : v.kindName()));
    }
};

}  // namespace rr
