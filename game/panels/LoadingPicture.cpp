/*
 * Picks the loading panel's picture from a stored index and moves that index round the list.
 * Showing a panel leaves the index as it is; advanceLoadingScreen is what changes it.
 */
#include "game/panels/LoadingPicture.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Store.h"
#include "engine/ui/Image.h"
#include "game/startup/StoreKeys.h"

namespace rr {

int loadingScreenIndex(const Store& store, size_t count, std::string_view who) {
    const int stored = store.getInt(keys::kLoadingScreen);
    if (stored >= 0 && static_cast<size_t>(stored) < count) return stored;
    logWarning("{}: stored LoadingScreen {} is not one of the {} pictures; showing 0", who, stored,
               count);
    return 0;
}

void showLoadingPanel(SceneObject* panel, const std::vector<SpriteHandle>& pictures,
                      const Store& store, std::string_view who) {
    if (!panel) return;
    // An empty list skips the lookup, since even index 0 would be out of range; the panel still
    // opens.
    if (!pictures.empty()) {
        SceneObject* first = panel->child(0);
        if (Image* picture = first ? first->getComponent<Image>() : nullptr)
            picture->setSprite(
                pictures[static_cast<size_t>(loadingScreenIndex(store, pictures.size(), who))]);
    }
    panel->setActive(true);
}

void advanceLoadingScreen(Store& store, size_t count) {
    const int stored = store.getInt(keys::kLoadingScreen);
    // With 3 pictures the index goes 0, 1, 2, 0. A stored 7 also goes to 0.
    store.setInt(keys::kLoadingScreen, stored < static_cast<int>(count) - 1 ? stored + 1 : 0);
}

}  // namespace rr
