/*
 * Logs component callbacks, plays a timed sequence over scene objects and turns an object
 * steadily. The sequence is a coroutine, so frames go on while it waits. Each timed step waits,
 * counts a beat, then changes the scene, skipping references that are unset.
 */
#include "game/demo/DemoComponents.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Text.h"

namespace rr {

void LifecycleLogger::say(const char* what) {
    logInfo("demo: {} {} (frame {})", label.empty() ? object().name() : label, what,
            time().frameCount);
}
void LifecycleLogger::awake() {
    say("awake");
}
void LifecycleLogger::onEnable() {
    say("onEnable");
}
void LifecycleLogger::start() {
    say("start");
}
void LifecycleLogger::onDisable() {
    say("onDisable");
}
void LifecycleLogger::onDestroy() {
    say("onDestroy");
}

void DemoDirector::start() {
    startSequence(Run());
}

void DemoDirector::Beat() {
    // Beats called by hand raise this same count, so the final total can exceed the sequence's
    // own.
    ++beats;
    logInfo("demo: beat {} at {:.2f} s", beats, time().time);
    if (Text* t = beatLabel.get()) t->text = "Beat " + std::to_string(beats);
    if (AudioSource* s = beatSound.get()) s->play();
}

void DemoDirector::Announce(int n) {
    logInfo("demo: announcement {}", n);
}

Sequence DemoDirector::Run() {
    co_await waitSeconds(step);
    Beat();
    if (SceneObject* l = lamp.get()) {
        logInfo("demo: switching '{}' off", l->name());
        l->setActive(false);
    }
    co_await waitSeconds(step);
    Beat();
    // Looked up again rather than kept across the wait, during which the lamp may have been
    // destroyed.
    if (SceneObject* l = lamp.get()) {
        logInfo("demo: switching '{}' on again", l->name());
        l->setActive(true);
    }
    if (SceneObject* late = latecomer.get()) {
        logInfo("demo: switching '{}' on for the first time", late->name());
        late->setActive(true);
    }
    co_await waitSeconds(step);
    Beat();
    // Without a prototype the fourth wait and beat are skipped too, so the sequence makes three
    // beats.
    if (SceneObject* p = prototype.get()) {
        SceneObject& copy =
            world().instantiate(*p, p->position() + glm::vec3(2, 0, 0), p->rotation());
        copy.setName(p->name() + " copy");
        copy.setActive(true);
        logInfo("demo: made '{}'", copy.path());
        Ref<SceneObject> made(&copy);  // it may be gone when we come back
        co_await waitSeconds(step);
        Beat();
        if (SceneObject* c = made.get()) {
            logInfo("demo: removing '{}'", c->name());
            world().destroy(c);
        }
    }
    co_await nextFrame();
    logInfo("demo: sequence done after {} beats", beats);
}

void Spinner::update() {
    // Scaled by frame time to keep the speed independent of frame rate: 90 degrees per second over
    // 0.02 s gives 1.8 degrees.
    object().rotate({0.0f, degreesPerSecond * time().deltaTime, 0.0f});
}

}  // namespace rr
