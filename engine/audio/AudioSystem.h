#pragma once

#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"

namespace rr {

class AudioSource;
class AudioListener;

// One sound that is playing now, as the sound output mixes it.
struct PlayingSound {
    Ref<AudioSource> source;  // for its object's position
    AudioClipHandle clip;
    float volume = 1.0f;  // 0 when muted
    float pitch = 1.0f;
    bool loop = false;
    double position = 0.0;  // seconds into the clip
    double length = -1.0;   // negative when unknown
};

// Knows the sources that play. Sources join when they start playing; the ones
// that stopped, finished or were destroyed leave at the start of each frame.
// Add it to the world before anything plays.
class AudioSystem : public System {
public:
    void frameBegin(World& world) override;

    // The playing sources (not the paused ones), in the order they started.
    std::vector<PlayingSound> playing() const;
    // The first enabled listener on an active object, or null.
    static AudioListener* listener(const World& world);

    // Called by AudioSource::play.
    void track(AudioSource& source);

private:
    std::vector<Ref<AudioSource>> tracked_;
};

}  // namespace rr
