/*
 * Shows and hides the message label, and lets the panel switch itself off after a set time.
 * Enabling the panel starts the countdown that ends in HidePanel, while the text is written
 * separately by writeNotification.
 */
#include "game/menu/NotificationScript.h"

#include "engine/ui/Text.h"

namespace rr {

void NotificationScript::ShowNotifications() {
    if (Text* label = texts.get()) label->object().setActive(true);
}

void NotificationScript::CloseAllNotifications() {
    if (Text* label = texts.get()) label->object().setActive(false);
}

void NotificationScript::onEnable() {
    // The earlier countdown is cancelled first; otherwise it could hide a panel that was just
    // shown again.
    cancelInvoke(&NotificationScript::HidePanel);
    if (hideAfter > 0.0f) invoke(&NotificationScript::HidePanel, hideAfter);
}

void writeNotification(SceneObject* panel, const std::string& message) {
    NotificationScript* n = panel ? panel->getComponent<NotificationScript>() : nullptr;
    if (Text* t = n ? n->texts.get() : nullptr) t->text = message;
}

void NotificationScript::describe(TypeBuilder<NotificationScript>& t) {
    t.field("texts", &NotificationScript::texts).field("hideAfter", &NotificationScript::hideAfter);
    t.op("ShowNotifications", &NotificationScript::ShowNotifications)
        .op("CloseAllNotifications", &NotificationScript::CloseAllNotifications)
        .op("HidePanel", &NotificationScript::HidePanel);
}

}  // namespace rr
