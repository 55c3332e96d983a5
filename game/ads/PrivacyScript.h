#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// The menu's privacy panel: personalised ads (keep) or not (don't keep),
// stored in "npa" and read by the ad manager at every request; a change asks
// for the ads already held again under the new choice. The menu
// controller's AdPrivacy(1) refreshes the settings switch and brings the
// bottom banner back.
class PrivacyScript : public Component {
public:
    Ref<Component> mainMenu;  // the menu controller, with its bound AdPrivacy
    Ref<SceneObject> keepHighlighter;
    Ref<SceneObject> dontKeepHighlighter;

    void Starts();
    void SetHighlighter();
    void Keep();
    void DontKeep();

    static void describe(TypeBuilder<PrivacyScript>& t) {
        t.field("mainMenu", &PrivacyScript::mainMenu)
            .field("keepHighlighter", &PrivacyScript::keepHighlighter)
            .field("dontKeepHighlighter", &PrivacyScript::dontKeepHighlighter);
        t.op("Starts", &PrivacyScript::Starts)
            .op("SetHighlighter", &PrivacyScript::SetHighlighter)
            .op("Keep", &PrivacyScript::Keep)
            .op("DontKeep", &PrivacyScript::DontKeep);
    }

private:
    void choose(int npa);
};

}  // namespace rr
