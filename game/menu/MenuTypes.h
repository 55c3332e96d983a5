#pragma once

namespace rr {

class TypeRegistry;

// The menu's component types: the controller and its props.
void registerMenuTypes(TypeRegistry& registry);

}  // namespace rr
