#pragma once

namespace rr {

class TypeRegistry;

// Registers "SplinePath" and "PathFollower".
void registerPathTypes(TypeRegistry& registry);

}  // namespace rr
