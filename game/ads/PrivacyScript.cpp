/*
 * Lets the player choose between personalised and other ads and keeps the panel's highlighters in
 * step with the stored choice. A real change is stored, passed to the ad manager and then
 * announced to the menu.
 */
#include "game/ads/PrivacyScript.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/Store.h"
#include "game/ads/AdsCallerManager.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

void PrivacyScript::Starts() {
    // SetHighlighter only switches one on, so both go off first.
    setActive(keepHighlighter, false);
    setActive(dontKeepHighlighter, false);
    object().setActive(true);
    SetHighlighter();
}

void PrivacyScript::SetHighlighter() {
    if (savedGame(*this).getInt(keys::kNpa) != 0)
        setActive(dontKeepHighlighter, true);
    else
        setActive(keepHighlighter, true);
}

void PrivacyScript::Keep() {
    choose(0);
}

void PrivacyScript::DontKeep() {
    choose(1);
}

void PrivacyScript::choose(int npa) {
    Store& store = savedGame(*this);
    // Any nonzero value counts as the same choice, so picking the current one again requests no
    // ads.
    if ((store.getInt(keys::kNpa) != 0) == (npa != 0)) return;
    AdsCallerManager* ads = AdsCallerManager::Instance();
    if (!ads) {
        logInfo("No AdCallerManager");
        return;
    }
    // Stored before the call below, because the new ad requests read this key.
    store.setInt(keys::kNpa, npa);
    ads->PersonalisationChanged();
    setActive(keepHighlighter, npa == 0);
    setActive(dontKeepHighlighter, npa != 0);
    // The menu controller is reached through its bound operation.
    Component* menu = mainMenu.get();
    if (!menu) return;
    const TypeInfo* type = menu->typeInfo();
    const OpInfo* op = type ? type->op("AdPrivacy") : nullptr;
    if (!op || !op->takesInt) {
        logWarning("PrivacyScript: {} has no AdPrivacy(int)", menu->typeName());
        return;
    }
    op->call(type->toOwner(menu), 1);
}

}  // namespace rr
