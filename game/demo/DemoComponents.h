#pragma once

// The demo scene's components: they show the runtime working before the game
// proper exists. LifecycleLogger logs each callback, DemoDirector runs a timed
// sequence over the scene, Spinner turns its object every frame.

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"

namespace rr {

class LifecycleLogger : public Component {
public:
    std::string label;

    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;
    void onDestroy() override;

    static void describe(TypeBuilder<LifecycleLogger>& t) {
        t.field("label", &LifecycleLogger::label);
    }

private:
    void say(const char* what);
};

class DemoDirector : public Component {
public:
    Ref<SceneObject> lamp;       // switched off and on again
    Ref<SceneObject> prototype;  // copied once
    Ref<SceneObject> latecomer;  // inactive at load, switched on at the second beat
    Ref<Text> beatLabel;         // shows the beat count
    Ref<AudioSource> beatSound;  // plays at every beat
    float step = 1.0f;           // seconds between beats
    int32_t beats = 0;           // how many beats ran (read by scripts)

    void start() override;
    void Beat();  // bindable: one beat by hand
    void Announce(int n);

    static void describe(TypeBuilder<DemoDirector>& t) {
        t.field("lamp", &DemoDirector::lamp)
            .field("prototype", &DemoDirector::prototype)
            .field("latecomer", &DemoDirector::latecomer)
            .field("beatLabel", &DemoDirector::beatLabel)
            .field("beatSound", &DemoDirector::beatSound)
            .field("step", &DemoDirector::step)
            .field("beats", &DemoDirector::beats);
        t.op("Beat", &DemoDirector::Beat).op("Announce", &DemoDirector::Announce);
    }

private:
    Sequence Run();
};

class Spinner : public Component {
public:
    float degreesPerSecond = 90.0f;
    void update() override;
    static void describe(TypeBuilder<Spinner>& t) {
        t.field("degreesPerSecond", &Spinner::degreesPerSecond);
    }
};

}  // namespace rr
