#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class Text;

// On the notification panel: the one-line message label. Controllers restart
// the panel and then write the message into `texts`.
class NotificationScript : public Component {
public:
    Ref<Text> texts;

    void ShowNotifications();
    void CloseAllNotifications();

    static void describe(TypeBuilder<NotificationScript>& t);
};

}  // namespace rr
