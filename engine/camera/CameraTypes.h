#pragma once

namespace rr {

class TypeRegistry;

// Registers "FollowCamera".
void registerCameraTypes(TypeRegistry& registry);

}  // namespace rr
