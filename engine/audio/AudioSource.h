#pragma once

// Sound state for the later sound output: which clip, how loud, and where
// playback is. Nothing here makes a sound; the AudioSystem lists what plays.
//
// Playback runs on unscaled time: a sound does not slow down or pause with the
// game's time scale (a paused game still plays its button clicks), so a clip
// of 2 s played at pitch 1 ends 2 real seconds later whatever the time scale.
// A non-looping source stops by itself when its clip has played through; a
// clip whose length the file does not tell plays until stopped.
//
// Disabling the source or deactivating its object stops it; enabling it again
// with playOnAwake starts it again from the beginning.

#include "engine/core/AssetKinds.h"
#include "engine/core/Component.h"

namespace rr {

class AudioSource : public Component {
public:
    AudioClipHandle clip;
    bool playOnAwake = true;  // start when enabled (content turns this off for on-demand sounds)
    bool mute = false;        // plays on, silently

    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to 0..1
    bool loop() const { return loop_; }
    // Switching looping off while playing lets the current round finish.
    void setLoop(bool on);
    float pitch() const { return pitch_; }
    void setPitch(float p);  // clamped to 0..3; 2 plays twice as fast

    // From the start of the clip. Refused (with a log line) while the source
    // is disabled or its object inactive, or when it has no clip.
    void play();
    void stop();
    void pause();            // keeps the position
    void unPause();          // goes on from it
    bool isPlaying() const;  // false while paused
    bool isPaused() const { return playing_ && paused_ && !finished(); }
    // Seconds into the clip (within the clip for a looping one).
    double playbackPosition() const;
    // The clip's length in seconds, as of the last play(); negative when unknown.
    double clipLength() const { return clipLength_; }

    void onEnable() override;
    void onDisable() override;

    static void describe(TypeBuilder<AudioSource>& t);

private:
    double now() const;
    double rawPosition() const;  // unwrapped seconds played
    bool finished() const;
    void rebase();  // fold the time played so far into position_

    bool loop_ = false;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool playing_ = false;
    bool paused_ = false;
    double clipLength_ = -1.0;
    double position_ = 0.0;  // seconds played when since_ was taken
    double since_ = 0.0;     // unscaled world time of the last rebase
};

// Sets an optional source's volume; an empty or destroyed one is skipped.
inline void setVolume(const Ref<AudioSource>& source, float volume) {
    if (AudioSource* s = source.get()) s->setVolume(volume);
}

}  // namespace rr
