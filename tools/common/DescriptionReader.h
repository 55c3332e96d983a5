#pragma once

// Reading a hand-written JSON description (the city, the levels) with errors
// that name the file, the entry and the key: "content/city/city.json:
// roads[3] 'Harbour': lanes: 9 is outside 1 to 8". `Error` is the cooker's
// own exception type, built from the message.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>

namespace rr::tools {

template <class Error>
struct DescriptionReader {
    using json = nlohmann::json;

    std::string file;
    std::string context;  // what is being read, between file and entry ("level 7"); may be empty

    explicit DescriptionReader(std::string f, std::string c = {})
        : file(std::move(f)), context(std::move(c)) {}

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        std::string msg = file;
        if (!context.empty()) msg += ": " + context;
        if (!where.empty()) msg += ": " + where;
        throw Error(msg + ": " + what);
    }
    // Every key of `j` is one of `allowed` or "comment".
    void keys(const json& j, const std::string& where,
              std::initializer_list<const char*> allowed) const {
        if (!j.is_object()) fail(where, "expected an object");
        for (const auto& [k, v] : j.items()) {
            bool ok = k == "comment";
            for (const char* a : allowed) ok = ok || k == a;
            if (!ok) {
                std::string list;
                for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
                fail(where, fmt::format("unknown key '{}' (it takes {})", k, list));
            }
        }
    }
    // A level file's top: an object holding only "levels", a list with level
    // 1 first.
    const json& levelList(const json& description) const {
        keys(description, "", {"levels"});
        const json* list = get(description, "levels");
        if (!list || !list->is_array() || list->empty())
            fail("levels", "expected a list of levels (level 1 first)");
        return *list;
    }
    const json* get(const json& j, const char* key) const {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    }
    const json& need(const json& j, const char* key, const std::string& where) const {
        const json* v = get(j, key);
        if (!v) fail(where, fmt::format("'{}' is missing", key));
        return *v;
    }
    // Without a fallback the key is required.
    float number(const json& j, const char* key, const std::string& where,
                 std::optional<float> fallback = std::nullopt, float lo = -1e9f,
                 float hi = 1e9f) const {
        const json* v = get(j, key);
        if (!v) {
            if (fallback) return *fallback;
            fail(where, fmt::format("'{}' is missing", key));
        }
        if (!v->is_number()) fail(where, fmt::format("{}: expected a number", key));
        const float f = v->get<float>();
        if (!(f >= lo && f <= hi))
            fail(where, fmt::format("{}: {} is outside {} to {}", key, f, lo, hi));
        return f;
    }
    int whole(const json& j, const char* key, const std::string& where, std::optional<int> fallback,
              int lo, int hi) const {
        const json* v = get(j, key);
        if (!v) {
            if (fallback) return *fallback;
            fail(where, fmt::format("'{}' is missing", key));
        }
        if (!v->is_number_integer()) fail(where, fmt::format("{}: expected a whole number", key));
        const int i = v->get<int>();
        if (i < lo || i > hi)
            fail(where, fmt::format("{}: {} is outside {} to {}", key, i, lo, hi));
        return i;
    }
    bool flag(const json& j, const char* key, const std::string& where, bool fallback) const {
        const json* v = get(j, key);
        if (!v) return fallback;
        if (!v->is_boolean()) fail(where, fmt::format("{}: expected true or false", key));
        return v->get<bool>();
    }
    std::string text(const json& j, const char* key, const std::string& where,
                     std::optional<std::string> fallback = std::nullopt) const {
        const json* v = get(j, key);
        if (!v) {
            if (fallback) return *fallback;
            fail(where, fmt::format("'{}' is missing", key));
        }
        if (!v->is_string() || v->get<std::string>().empty())
            fail(where, fmt::format("{}: expected a text", key));
        return v->get<std::string>();
    }
    // A plan position [x, z].
    std::array<float, 2> planPoint(const json& v, const std::string& where) const {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            fail(where, "expected a plan position [x, z]");
        return {v[0].get<float>(), v[1].get<float>()};
    }
    // A list under `key`, empty when the key is absent.
    const json& list(const json& doc, const char* key) const {
        static const json empty = json::array();
        const json* v = get(doc, key);
        if (!v) return empty;
        if (!v->is_array()) fail(key, "expected a list");
        return *v;
    }
};

}  // namespace rr::tools
