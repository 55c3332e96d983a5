// The vehicle modifications: six families of options previewed, bought and
// stored per car.

#include "game/menu/MainMenuManager.h"

namespace rr {

void MainMenuManager::describeCustomize(TypeBuilder<MainMenuManager>& t) {
    (void)t;
}

}  // namespace rr
