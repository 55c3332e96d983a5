#pragma once

// The loading panel's picture, which every level scene shows from the same
// list under the shared "LoadingScreen" index.

#include <string_view>
#include <vector>

#include "engine/core/AssetKinds.h"

namespace rr {

class SceneObject;
class Store;

// The stored picture index, or 0 (logged, naming `who`) when it is not one of
// `count` pictures.
int loadingScreenIndex(const Store& store, size_t count, std::string_view who);

// Shows the panel with the stored picture on its first child.
void showLoadingPanel(SceneObject* panel, const std::vector<SpriteHandle>& pictures,
                      const Store& store, std::string_view who);

// Moves the stored index on by one, back to the first after the last.
void advanceLoadingScreen(Store& store, size_t count);

}  // namespace rr
