/*
 * Keeps playback as arithmetic on the world's unscaled clock instead of counting frames. The
 * position is position_ plus the time since since_ multiplied by the pitch, and playing, finished
 * and wrapped positions are worked out from it on demand. Anything that changes the rate or halts
 * the clock must therefore call rebase() first, so that time already played keeps its old rate.
 * play() also hands the source to the AudioSystem, which lists it for output.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Assets.h"

namespace rr {

namespace {

// std::clamp would let a NaN through, and it would then spread into the position. A NaN volume
// becomes silence and a NaN pitch normal speed.
float clampOr(float v, float lo, float hi, float fallback) {
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

}  // namespace

void AudioSource::setVolume(float v) {
    volume_ = clampOr(v, 0.0f, 1.0f, 0.0f);
}

void AudioSource::setPitch(float p) {
    rebase();  // the time played so far counts at the old pitch
    pitch_ = clampOr(p, 0.0f, 3.0f, 1.0f);
}

void AudioSource::setLoop(bool on) {
    // The raw position of a looping source counts all its rounds. With a 2 s clip and 7 s played
    // it is folded to 1 s, leaving one second to go; unfolded, finished() would be true at once.
    if (loop_ && !on && playing_ && clipLength_ > 0.0) {
        rebase();
        position_ = std::fmod(position_, clipLength_);
    }
    loop_ = on;
}

double AudioSource::now() const {
    return world().time().unscaledTime;
}

double AudioSource::rawPosition() const {
    if (!playing_) return 0.0;
    if (paused_) return position_;
    return position_ + (now() - since_) * pitch_;
}

// playing_ stays set after the end, so callers ask isPlaying() instead. An unknown length is
// negative and never finishes; a length of 0 finishes at once.
bool AudioSource::finished() const {
    return playing_ && !loop_ && clipLength_ >= 0.0 && rawPosition() >= clipLength_;
}

// The position has to be taken before since_ moves, as it is measured from the old since_.
void AudioSource::rebase() {
    position_ = rawPosition();
    since_ = now();
}

bool AudioSource::isPlaying() const {
    return playing_ && !paused_ && !finished();
}

double AudioSource::playbackPosition() const {
    const double raw = rawPosition();
    if (clipLength_ <= 0.0) return clipLength_ == 0.0 ? 0.0 : raw;
    return loop_ ? std::fmod(raw, clipLength_) : std::min(raw, clipLength_);
}

void AudioSource::play() {
    if (!isActiveAndEnabled()) {
        logWarning("AudioSource on '{}': not played, the source is disabled or its object inactive",
                   object().path());
        return;
    }
    if (clip.empty()) {
        logWarning("AudioSource on '{}': not played, it has no clip", object().path());
        return;
    }
    double length = -1.0;
    if (Assets* assets = world().service<Assets>()) {
        try {
            length = assets->clip(clip).duration;
        } catch (const AssetError& e) {
            // A broken sound must not stop the game code that asked for it.
            logError("AudioSource on '{}': not played: {}", object().path(), e.what());
            // Ends an earlier playback too, so a failed replay does not leave the old sound
            // running.
            stop();
            return;
        }
    } else {
        logWarning("AudioSource on '{}': no Assets service, so clip '{}' plays until stopped",
                   object().path(), clip.path);
    }
    clipLength_ = length;
    playing_ = true;
    paused_ = false;
    position_ = 0.0;
    since_ = now();
    if (auto* system = world().system<AudioSystem>()) system->track(*this);
}

void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
    position_ = 0.0;
}

void AudioSource::pause() {
    if (!isPlaying()) return;
    // Must come before paused_ is set, because rawPosition() ignores the running clock from then
    // on.
    rebase();
    paused_ = true;
}

void AudioSource::unPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    // Restarts the clock here so the time spent paused is not counted as played.
    since_ = now();
}

void AudioSource::onEnable() {
    // The clip check keeps a source without one quiet; play() would log a warning.
    if (playOnAwake && !clip.empty()) play();
}

void AudioSource::onDisable() {
    stop();
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip);
    t.property<float>(
        "volume", [](const AudioSource& s) { return s.volume(); },
        [](AudioSource& s, float v) { s.setVolume(v); });
    t.property<float>(
        "pitch", [](const AudioSource& s) { return s.pitch(); },
        [](AudioSource& s, float p) { s.setPitch(p); });
    t.property<bool>(
        "loop", [](const AudioSource& s) { return s.loop(); },
        [](AudioSource& s, bool on) { s.setLoop(on); });
    t.field("playOnAwake", &AudioSource::playOnAwake).field("mute", &AudioSource::mute);
    // For scripts: true plays (refused with a log line when the source cannot
    // play now), false stops; the value it already has changes nothing. Last,
    // so a copy has its clip before it is asked to play.
    t.property<bool>(
        "isPlaying", [](const AudioSource& s) { return s.isPlaying(); },
        [](AudioSource& s, bool on) {
            // A paused source reads false, so writing false leaves it paused, and writing true
            // starts it from the beginning.
            if (on == s.isPlaying()) return;
            if (on)
                s.play();
            else
                s.stop();
        });
    t.op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop)
        .op("Pause", &AudioSource::pause)
        .op("UnPause", &AudioSource::unPause);
}

}  // namespace rr
