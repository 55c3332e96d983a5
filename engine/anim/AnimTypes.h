#pragma once

namespace rr {

class TypeRegistry;

// Registers "Animator".
void registerAnimTypes(TypeRegistry& registry);

}  // namespace rr
