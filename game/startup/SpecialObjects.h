#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

class AudioSource;

// The persistent object that writes the first-run values and starts the
// background music. One lives for the whole run; later copies remove
// themselves after running their start steps once.
class SpecialObjects : public Component {
public:
    Ref<SceneObject> bgMusic;  // carries the background music's audio source

    // The registered instance; when none is, the first one in the loaded
    // scenes is registered and made persistent.
    static SpecialObjects* Instance();

    void MakeInstance();
    void FirstTime();
    void start() override;

    static constexpr float kMusicVolume = 0.55f;

    static void describe(TypeBuilder<SpecialObjects>& t) {
        t.field("bgMusic", &SpecialObjects::bgMusic);
        t.op("MakeInstance", &SpecialObjects::MakeInstance)
            .op("FirstTime", &SpecialObjects::FirstTime);
    }

private:
    void applyMusicSetting();
};

// The background music's audio source, or null when there is no such object.
AudioSource* musicOf(const Ref<SpecialObjects>& keeper);

}  // namespace rr
