/*
 * Converts between the names in a JSON key map and the SDL key codes, buttons and axes bound to
 * each action. Reading starts from the built-in layout and replaces only the lists that parse, so
 * a mistake costs one list and the rest of the map stays usable. load() drives this for a file: it
 * writes the defaults when there is none, otherwise it reads, parses and hands the document to
 * fromJson(), then logs the problems collected there. fromJson() itself logs nothing; it appends
 * to the caller's list. The text from toJson() is in the form fromJson() reads.
 */
#include "engine/input/KeyMap.h"

#include <SDL_keyboard.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/core/JsonRead.h"
#include "engine/core/Log.h"
#include "engine/platform/DataDir.h"

namespace rr {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Indexed by the value of InputAction, so the order must follow the enum: Horn is 5 and entry 5 is
// "horn". These strings are also the keys under "actions" in the file, so changing one makes
// existing files report an unknown action.
constexpr std::array<const char*, kInputActionCount> kActionNames = {
    "gas",    "brake",    "handbrake", "left",  "right", "horn", "indicatorLeft", "indicatorRight",
    "hazard", "seatbelt", "gear",      "pause", "camera"};

struct DefaultBinding {
    InputAction action;
    std::vector<const char*> keys;
    std::vector<const char*> controller;
};

// The shipped layout. Arrows and WASD both drive so either hand can; the
// controller follows the usual racing layout (triggers are the pedals).
const std::vector<DefaultBinding>& defaultBindings() {
    // Built on the first call and shared afterwards. Each controller name here must be one
    // ControllerInput::parse() accepts, because defaults() dereferences the result without
    // checking it.
    static const std::vector<DefaultBinding> list = {
        {InputAction::Gas, {"Up", "W"}, {"righttrigger", "dpup"}},
        {InputAction::Brake, {"Down", "S"}, {"lefttrigger", "dpdown"}},
        {InputAction::Handbrake, {"Space"}, {"b"}},
        {InputAction::Left, {"Left", "A"}, {"leftx-", "dpleft"}},
        {InputAction::Right, {"Right", "D"}, {"leftx+", "dpright"}},
        {InputAction::Horn, {"H"}, {"x"}},
        {InputAction::IndicatorLeft, {"Q"}, {"leftshoulder"}},
        {InputAction::IndicatorRight, {"E"}, {"rightshoulder"}},
        {InputAction::Hazard, {"Z"}, {"back"}},
        {InputAction::Seatbelt, {"B"}, {"y"}},
        {InputAction::Gear, {"G"}, {"a"}},
        {InputAction::Pause, {"Escape"}, {"start"}},
        {InputAction::Camera, {"C"}, {"rightstick"}},
    };
    return list;
}

const char* axisName(SDL_GameControllerAxis a) {
    const char* n = SDL_GameControllerGetStringForAxis(a);
    return n ? n : "?";
}

// Lists the keys for an error message, "none" when the action has no keys. Each name is appended
// at once because SDL may reuse the returned buffer on its next call.
std::string describeKeys(const std::vector<SDL_Keycode>& keys) {
    std::string out;
    for (SDL_Keycode k : keys) {
        if (!out.empty()) out += ", ";
        out += SDL_GetKeyName(k);
    }
    return out.empty() ? "none" : out;
}

}  // namespace

// The action must be one of the enum's values; the cast is used as an index with no range check.
const char* inputActionName(InputAction action) {
    return kActionNames[static_cast<size_t>(action)];
}

// Exact, case-sensitive match: "Gas" gives nullopt. The index found is the enum value, which again
// relies on the table's order.
std::optional<InputAction> parseInputAction(std::string_view name) {
    for (size_t i = 0; i < kActionNames.size(); ++i)
        if (name == kActionNames[i]) return static_cast<InputAction>(i);
    return std::nullopt;
}

// Tries the whole text as a button first, then as an axis with an optional sign at the end.
// "leftx-" is no button, so the sign is cut off, direction becomes -1 and "leftx" is looked up as
// the axis. "leftx" alone is refused for lacking a direction, and "lefttrigger-" because a trigger
// has no negative side; "lefttrigger" and "lefttrigger+" both give direction 1.
std::optional<ControllerInput> ControllerInput::parse(std::string_view name) {
    const std::string text(name);
    ControllerInput in;
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(text.c_str());
    if (b != SDL_CONTROLLER_BUTTON_INVALID) {
        in.kind = Kind::Button;
        in.button = b;
        return in;
    }
    // The original text is kept beside the shortened copy: comparing the two later tells whether a
    // sign was given, which direction cannot, since 1 is also its starting value.
    std::string axisText = text;
    int direction = 1;
    if (!axisText.empty() && (axisText.back() == '+' || axisText.back() == '-')) {
        direction = axisText.back() == '-' ? -1 : 1;
        axisText.pop_back();
    }
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(axisText.c_str());
    if (a == SDL_CONTROLLER_AXIS_INVALID) return std::nullopt;
    const bool trigger =
        a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // A trigger rests at 0 and only goes one way; a stick axis needs its direction.
    if (trigger ? (axisText != text && direction < 0) : axisText == text) return std::nullopt;
    in.kind = Kind::Axis;
    in.axis = a;
    in.direction = direction;
    return in;
}

// The inverse of parse() for valid inputs: stick axes get their sign back, triggers are written
// without one. An input SDL has no name for becomes "?".
std::string ControllerInput::name() const {
    if (kind == Kind::Button) {
        const char* n = SDL_GameControllerGetStringForButton(button);
        return n ? n : "?";
    }
    std::string n = axisName(axis);
    if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        n += direction < 0 ? "-" : "+";
    return n;
}

KeyMap KeyMap::defaults() {
    KeyMap map;
    for (const DefaultBinding& d : defaultBindings()) {
        // A reference into the map, so the pushes fill the map being returned.
        Binding& b = map.binding(d.action);
        for (const char* k : d.keys) b.keys.push_back(SDL_GetKeyFromName(k));
        for (const char* c : d.controller) b.controller.push_back(*ControllerInput::parse(c));
    }
    return map;
}

fs::path KeyMap::defaultFile() {
    return userDataHome() / "roadrules" / "keymap.json";
}

// Out-of-range values are pulled to the nearest limit here, while fromJson() rejects them before
// calling: 0.95 passed directly becomes 0.9, but 0.95 in a file is reported and leaves the default
// 0.2.
void KeyMap::setDeadZone(float d) {
    deadZone_ = std::clamp(d, 0.0f, 0.9f);
}

// One key may serve several actions, and all of them are returned, in enum order. An unbound key
// gives an empty list.
std::vector<InputAction> KeyMap::actionsForKey(SDL_Keycode key) const {
    std::vector<InputAction> out;
    for (int i = 0; i < kInputActionCount; ++i) {
        const auto& keys = bindings_[static_cast<size_t>(i)].keys;
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            out.push_back(static_cast<InputAction>(i));
    }
    return out;
}

// Writes every action, including those with empty lists, so the file shows each name that can be
// edited.
json KeyMap::toJson() const {
    json actions = json::object();
    for (int i = 0; i < kInputActionCount; ++i) {
        const Binding& b = bindings_[static_cast<size_t>(i)];
        json keys = json::array();
        for (SDL_Keycode k : b.keys) keys.push_back(SDL_GetKeyName(k));
        json pad = json::array();
        for (const ControllerInput& c : b.controller) pad.push_back(c.name());
        actions[kActionNames[static_cast<size_t>(i)]] = {{"keys", keys}, {"controller", pad}};
    }
    return {{"deadZone", deadZone_}, {"actions", actions}};
}

namespace {

// A list of names in an action's entry. Returns false, with the reason in
// `errors`, when the entry is not a list of known names.
template <class T, class ParseFn>
bool readNames(const json& list, const std::string& where, const char* what, ParseFn parse,
               std::vector<T>& out, std::vector<std::string>& errors) {
    if (!list.is_array()) {
        errors.push_back(
            fmt::format("{}: must be a list of {} names, not {}", where, what, jsonExcerpt(list)));
        return false;
    }
    // Collected apart from `out`, which is replaced only when the whole list is good. One bad name
    // among three therefore leaves the caller's defaults untouched instead of mixing them with the
    // names before it.
    std::vector<T> read;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& item = list[i];
        const std::string at = fmt::format("{}[{}]", where, i);
        if (!item.is_string()) {
            errors.push_back(
                fmt::format("{}: must be a {} name, not {}", at, what, jsonExcerpt(item)));
            return false;
        }
        std::optional<T> v = parse(item.get<std::string>());
        if (!v) {
            errors.push_back(fmt::format("{}: unknown {} name '{}'", at, what,
                                         textExcerpt(item.get<std::string>())));
            return false;
        }
        read.push_back(*v);
    }
    // Replaces the defaults rather than adding to them. An empty list is valid and leaves the
    // action without inputs of that kind.
    out = std::move(read);
    return true;
}

// SDL reports an unrecognised name as SDLK_UNKNOWN; turning that into nullopt lets readNames()
// treat keys and controller inputs alike.
std::optional<SDL_Keycode> parseKey(const std::string& name) {
    const SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
    if (k == SDLK_UNKNOWN) return std::nullopt;
    return k;
}

}  // namespace

// Always returns a usable map. Whatever the document leaves out or gets wrong keeps the value set
// by defaults(), and each problem adds one message to `errors`.
KeyMap KeyMap::fromJson(const json& doc, std::vector<std::string>& errors) {
    KeyMap map = defaults();
    if (!doc.is_object()) {
        errors.push_back("must be a JSON object with \"actions\" (and optionally \"deadZone\")");
        return map;
    }
    for (const auto& [field, value] : doc.items()) {
        if (field == "deadZone") {
            // The type is tested first because get<double>() throws on a value that is not a
            // number.
            if (!value.is_number() || value.get<double>() < 0.0 || value.get<double>() > 0.9)
                errors.push_back(
                    fmt::format("deadZone: must be a number from 0 to 0.9, not {}; "
                                "{} is used",
                                jsonExcerpt(value), kDefaultDeadZone));
            else
                map.setDeadZone(value.get<float>());
        } else if (field != "actions") {
            errors.push_back(
                fmt::format("unknown entry '{}' (there are \"actions\" and "
                            "\"deadZone\"); ignored",
                            textExcerpt(field)));
        }
    }
    auto actions = doc.find("actions");
    // Leaving "actions" out is allowed and adds no error; a document with only "deadZone" keeps
    // the default keys.
    if (actions == doc.end()) return map;
    if (!actions->is_object()) {
        errors.push_back(
            fmt::format("actions: must be an object of action names, not {}; "
                        "the default keys are used",
                        jsonExcerpt(*actions)));
        return map;
    }
    for (const auto& [name, entry] : actions->items()) {
        const std::string where = "actions." + textExcerpt(name);
        const std::optional<InputAction> action = parseInputAction(name);
        if (!action) {
            std::string known;
            for (const char* n : kActionNames)
                known += (known.empty() ? "" : ", ") + std::string(n);
            errors.push_back(fmt::format("{}: unknown action '{}' (known: {}); ignored", where,
                                         textExcerpt(name), known));
            continue;
        }
        if (!entry.is_object()) {
            errors.push_back(
                fmt::format("{}: must be an object with \"keys\" and \"controller\" "
                            "lists, not {}; the defaults for {} are used",
                            where, jsonExcerpt(entry), name));
            continue;
        }
        // Still holds the defaults at this point. "keys" and "controller" are handled separately,
        // so a bad key list does not discard a good controller list for the same action.
        Binding& b = map.binding(*action);
        for (const auto& [part, list] : entry.items()) {
            if (part == "keys") {
                // readNames() adds exactly one message whenever it returns false, so errors.back()
                // is that message and can be extended. b.keys is unchanged by the failure, which
                // is why it can be printed as the defaults in use.
                if (!readNames<SDL_Keycode>(list, where + ".keys", "key", parseKey, b.keys, errors))
                    errors.back() += fmt::format("; the default keys for {} are used ({})", name,
                                                 describeKeys(b.keys));
            } else if (part == "controller") {
                if (!readNames<ControllerInput>(list, where + ".controller", "controller input",
                                                ControllerInput::parse, b.controller, errors))
                    errors.back() += fmt::format(
                        "; the default controller inputs for {} are used "
                        "(buttons such as \"a\", \"start\", \"leftshoulder\", \"dpup\"; axes "
                        "\"lefttrigger\", \"righttrigger\", \"leftx-\", \"leftx+\", ...)",
                        name);
            } else {
                errors.push_back(
                    fmt::format("{}.{}: unknown entry (there are \"keys\" and "
                                "\"controller\"); ignored",
                                where, textExcerpt(part)));
            }
        }
    }
    return map;
}

// Never throws for a missing, unreadable or malformed file; those cases end in the defaults and a
// log line.
KeyMap KeyMap::load(const fs::path& file) {
    // Separates "not there" from "cannot tell". Only a file known to be absent is created; on an
    // error nothing is written, since a player's file might be there.
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    if (ec) {
        logError("key map {}: cannot look at the file ({}); the default keys are used",
                 file.string(), ec.message());
        return defaults();
    }
    if (!exists) {
        KeyMap map = defaults();
        try {
            // A bare file name has no parent, and then there is no directory to make.
            if (file.has_parent_path()) makePrivateDirectories(file.parent_path());
            // Written whole under another name first, so a crash never leaves
            // half a key map behind for the next start to stumble on.
            const fs::path partial = file.string() + ".partial";
            {
                // The inner block closes the stream before the rename, which Windows may refuse
                // while the file is open.
                std::ofstream out(partial, std::ios::binary | std::ios::trunc);
                out << map.toJson().dump(2) << '\n';
                // Streams do not throw by default, so a full disk would go unnoticed without this
                // test; throwing skips the rename and reaches the warning below.
                if (!out.flush()) throw std::runtime_error("write failed");
            }
            fs::rename(partial, file);
            logInfo("key map {}: written with the default keys", file.string());
        } catch (const std::exception& e) {
            logWarning("key map {}: could not write the default keys ({}); using them anyway",
                       file.string(), e.what());
        }
        return map;
    }

    std::string text;
    try {
        text = readTextFile(file, kMaxFileBytes);
    } catch (const JsonReadError& e) {
        logError("key map {}: {}; the default keys are used", file.string(), e.what());
        return defaults();
    }
    json doc;
    try {
        doc = parseJson(text);
    } catch (const JsonReadError& e) {
        logError("key map {}: not valid JSON ({}); the default keys are used", file.string(),
                 e.what());
        return defaults();
    }
    std::vector<std::string> errors;
    // Problems inside a well-formed document do not discard it: the good entries apply and each
    // bad one is logged with the file's name.
    KeyMap map = fromJson(doc, errors);
    for (const std::string& e : errors) logError("key map {}: {}", file.string(), e);
    return map;
}

}  // namespace rr
