/*
 * Keeps a list of started sources and turns it into a snapshot for the sound output on request.
 * Paused sources stay listed, so they need not join again when they resume.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"

namespace rr {

void AudioSystem::frameBegin(World&) {
    std::erase_if(tracked_, [](const Ref<AudioSource>& r) {
        const AudioSource* s = r.get();
        return !s || !(s->isPlaying() || s->isPaused());
    });
}

// A source played again keeps its place, so it is never listed twice.
void AudioSystem::track(AudioSource& source) {
    for (const auto& r : tracked_)
        if (r.get() == &source) return;
    tracked_.emplace_back(&source);
}

std::vector<PlayingSound> AudioSystem::playing() const {
    std::vector<PlayingSound> out;
    for (const auto& r : tracked_) {
        AudioSource* s = r.get();
        // Checked again because a source can stop or pause after frameBegin has run.
        if (!s || !s->isPlaying()) continue;
        out.push_back({r, s->clip, s->mute ? 0.0f : s->volume(), s->pitch(), s->loop(),
                       s->playbackPosition(), s->clipLength()});
    }
    return out;
}

AudioListener* AudioSystem::listener(const World& world) {
    const auto listeners = world.objectsOfType<AudioListener>();
    for (AudioListener* l : *listeners)
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

}  // namespace rr
