/*
 * Reveals the panel in timed steps after start: title and statement at 4 seconds, the level's page
 * at 5, the continue control at 10.
 */
#include "game/driving/TextTutorialPanelScript.h"

#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void TextTutorialPanelScript::start() {
    startSequence(TestLoadingPanelActive());
}

Sequence TextTutorialPanelScript::TestLoadingPanelActive() {
    co_await waitSeconds(4.0f);
    if (title) title->setActive(true);
    if (statement) statement->setActive(true);
    co_await waitSeconds(1.0f);
    // One page per test level (6, 12, 18, 24); other levels have none.
    const int32_t level = savedGame(*this).getInt(keys::kCurrentLevel);
    // Level 18 gives 18 / 6 - 1 = 2, the third page; at -1 no page opens but the continue control
    // still appears.
    const int page = (level == 6 || level == 12 || level == 18 || level == 24) ? level / 6 - 1 : -1;
    if (page >= 0 && static_cast<size_t>(page) < TestUIPanels.size() && TestUIPanels[page])
        TestUIPanels[page]->setActive(true);
    co_await waitSeconds(5.0f);
    if (continueBtn) continueBtn->setActive(true);
}

}  // namespace rr
