#pragma once

// A bound call, as buttons and pointer bindings hold them: an object, a
// component type on it and an operation of that type, with an int argument
// for operations that take one. In content:
//
//   {"target": "Canvas/Pause", "component": "PausePanelScript",
//    "op": "ChangeControlSettings", "arg": 1}
//
// Code may bind a C++ callback instead (the garage rebinds its option buttons
// at run time). Callbacks are not fields: a copied object keeps the bound
// operations only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace rr {

struct UiCall {
    static constexpr const char* kRecordName = "UiCall";
    // What `component` reads for a C++ callback; `op` then holds its label.
    static constexpr const char* kCodeComponent = "(code)";

    Ref<SceneObject> target;
    std::string component;
    std::string op;
    int32_t arg = 0;  // passed when the operation takes an int; must stay 0 otherwise

    std::function<void()> callback;
    Ref<Component> exact;  // the very component, when bound from code

    // An operation by type name, checked when it runs.
    static UiCall bind(SceneObject& target, std::string component, std::string op, int32_t arg = 0);
    // An operation of this very component; throws FieldError at once when the
    // component's type is not registered or has no such operation, or when
    // the argument does not fit it.
    static UiCall bind(Component& target, std::string op, std::optional<int32_t> arg = {});
    static UiCall code(std::function<void()> fn, std::string label = "callback");

    bool isCode() const { return bool(callback); }
    // "Canvas/Pause#PausePanelScript.ChangeControlSettings(1)" for messages.
    std::string summary() const;

    static void describe(TypeBuilder<UiCall>& t) {
        t.field("target", &UiCall::target)
            .field("component", &UiCall::component)
            .field("op", &UiCall::op)
            .field("arg", &UiCall::arg);
    }
};

// Runs the calls in order. One that cannot run (target gone, no such
// component or operation, an argument that does not fit) logs a warning naming
// `owner`, the list and the call, and the others still run; one that throws
// is logged as an error. Works on its own copy, so a call may change the list
// it came from. Returns how many ran without a problem.
int runCalls(std::vector<UiCall> calls, const Component& owner, std::string_view listName);

}  // namespace rr
