#pragma once

#include <string>

#include "engine/core/SceneObject.h"

namespace rr {

class Text;

// On the notification panel: the one-line message label. Controllers restart
// the panel and then write the message into `texts`.
class NotificationScript : public Component {
public:
    Ref<Text> texts;
    // Seconds the panel stays up once switched on (0: until something hides it).
    // Switching it on again starts the time afresh.
    float hideAfter = 0.0f;

    void ShowNotifications();
    void CloseAllNotifications();
    void onEnable() override;
    void HidePanel() { object().setActive(false); }

    static void describe(TypeBuilder<NotificationScript>& t);
};

// Writes the message into the label of the notification panel `panel` (a
// panel without its script or label is skipped). The controllers restart the
// panel first, through their SetNotifyPanel.
void writeNotification(SceneObject* panel, const std::string& message);

}  // namespace rr
