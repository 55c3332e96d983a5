#pragma once

// Names a component so that a replay of the same level finds the same one:
// the scene's name, the object's place among its siblings from the root
// down, the component's place on its object, and the object's name as a
// check ("GameScene|4/0/2#1|GasBtn"). A replay builds the same scene in the
// same order, so the places match; the name catches a scene that changed.

#include <string>

namespace rr {

class Component;
class World;

std::string elementPath(const Component& component);
// The component at that place, or null when there is none or its object
// is named otherwise.
Component* findElement(const World& world, const std::string& path);

}  // namespace rr
