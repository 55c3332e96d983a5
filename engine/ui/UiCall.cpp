/*
 * Builds bound calls and runs lists of them, turning each failure into a log line. A call is
 * either a C++ callback or a set of names; resolve() looks the names up in the type registry and
 * on the target at every run, so a binding may be made before its component exists. Binding to a
 * given component checks the operation early and also keeps a reference to it. runCalls() tries
 * the callback first and resolves names only without one.
 */
#include "engine/ui/UiCall.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace rr {

// Nothing is checked here; wrong names show up as a warning when the call runs.
UiCall UiCall::bind(SceneObject& target, std::string component, std::string op, int32_t arg) {
    UiCall c;
    c.target = Ref<SceneObject>(target);
    c.component = std::move(component);
    c.op = std::move(op);
    c.arg = arg;
    return c;
}

UiCall UiCall::bind(Component& target, std::string op, std::optional<int32_t> arg) {
    const TypeInfo* type = target.typeInfo();
    if (!type)
        throw FieldError("cannot bind to an unregistered component on '" + target.object().path() +
                         "'");
    const OpInfo* info = type->op(op);
    if (!info) throw FieldError(type->name + " has no operation '" + op + "'");
    // The optional keeps "no argument" apart from an explicit 0, which an int operation accepts
    // and any other refuses.
    if (info->takesInt && !arg) throw FieldError(type->name + "." + op + " takes an int argument");
    if (!info->takesInt && arg) throw FieldError(type->name + "." + op + " takes no argument");
    UiCall c = bind(target.object(), type->name, std::move(op), arg.value_or(0));
    // The type name alone could not tell two components of one type on the same object apart.
    c.exact = Ref<Component>(target);
    return c;
}

UiCall UiCall::code(std::function<void()> fn, std::string label) {
    UiCall c;
    // This marker is a plain field, so it still identifies a code binding once the callback itself
    // is gone.
    c.component = kCodeComponent;
    c.op = std::move(label);
    c.callback = std::move(fn);
    return c;
}

std::string UiCall::summary() const {
    if (callback || component == kCodeComponent) return "code '" + op + "'";
    SceneObject* t = target.get();
    std::string s = (t ? t->path() : std::string("(missing)")) + "#" + component + "." + op;
    // An argument of 0 is left out, even for an operation that takes an int.
    if (arg != 0) s += "(" + std::to_string(arg) + ")";
    return s;
}

namespace {

// The component a bound call goes to, or null with the reason.
Component* resolve(const UiCall& call, const TypeInfo*& type, std::string& why) {
    // runCalls() has already handled live callbacks, so a call with this marker has lost its own.
    if (call.component == UiCall::kCodeComponent) {
        why = "a code callback is not kept when the object is copied";
        return nullptr;
    }
    SceneObject* target = call.target.get();
    if (!target) {
        why = "its target object is missing or destroyed";
        return nullptr;
    }
    type = TypeRegistry::global().find(call.component);
    if (!type) {
        why = "there is no component type '" + call.component + "'";
        return nullptr;
    }
    Component* c = call.exact.get();
    // Falls back to a lookup by type name when no exact component was bound or it is gone or
    // going.
    if (!c || c->isBeingDestroyed()) c = target->getComponent(call.component);
    if (!c) {
        why = "'" + target->path() + "' has no " + call.component + " component";
        return nullptr;
    }
    const OpInfo* op = type->op(call.op);
    if (!op) {
        why = call.component + " has no operation '" + call.op + "'";
        return nullptr;
    }
    // A stored 0 cannot be told from no argument, so only other values are refused.
    if (!op->takesInt && call.arg != 0) {
        why = fmt::format("{}.{} takes no argument but the binding gives {}", call.component,
                          call.op, call.arg);
        return nullptr;
    }
    return c;
}

}  // namespace

int runCalls(std::vector<UiCall> calls, const Component& owner, std::string_view listName) {
    // Built before any call runs, so later messages do not read the owner, which a call may have
    // destroyed.
    const std::string who = owner.typeName() + " on '" + owner.object().path() + "'";
    int ran = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const UiCall& call = calls[i];
        // The try sits inside the loop, so an exception ends only its own call.
        try {
            if (call.callback) {
                call.callback();
                // Counted after the callback returns, so one that throws is left out of the
                // result.
                ++ran;
                continue;
            }
            const TypeInfo* type = nullptr;
            std::string why;
            Component* c = resolve(call, type, why);
            if (!c) {
                logWarning("{}: {}[{}] {} skipped: {}", who, listName, i, call.summary(), why);
                continue;
            }
            // resolve() succeeded, so type is set and this operation is known to exist.
            const OpInfo* op = type->op(call.op);
            op->call(type->toOwner(c), call.arg);
            ++ran;
        } catch (const std::exception& e) {
            logError("{}: {}[{}] {} threw: {}", who, listName, i, call.summary(), e.what());
        } catch (...) {
            logError("{}: {}[{}] {} threw an unknown exception", who, listName, i, call.summary());
        }
    }
    return ran;
}

}  // namespace rr
