#pragma once

namespace rr {

class TypeRegistry;

// The city's sections, junctions and signals.
void registerCityTypes(TypeRegistry& registry);
// Traffic cars, road blocks and world props.
void registerTrafficTypes(TypeRegistry& registry);

}  // namespace rr
