#pragma once

// Makes audible what the AudioSystem says plays, through SDL2_mixer: one mixer
// channel per playing source, at the source's volume, looping when it loops,
// paused with it, halted when it stops, finishes or is destroyed. Each clip
// file is loaded once and kept.
//
// With no sound device (these machines have none) the open fails; the audio
// subsystem is then closed and opened again on SDL's dummy driver, which
// plays to nowhere at the right pace. The game runs the same either way;
// silent() says which happened.
//
// Not heard: pitch (the mixer plays chunks at one speed) and where the
// source is relative to the listener. A source restarted while it still
// plays starts its channel again only when it does not loop (a looping one
// cannot be told from its own wrap-around).

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Ref.h"

struct Mix_Chunk;

namespace rr {

class Assets;
class AudioSource;
class AudioSystem;

class SoundOutput {
public:
    static constexpr int kFrequency = 44100;
    static constexpr int kInitialChannels = 16;

    // Opens the device (or the dummy one); throws std::runtime_error only when
    // not even that opens.
    SoundOutput(AudioSystem& audio, Assets& assets);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Once a frame, after the world's frame.
    void update();

    // Playing to the dummy driver: nothing is heard.
    bool silent() const { return silent_; }
    // The driver in use ("alsa", "pulseaudio", "dummy", ...).
    const std::string& driver() const { return driver_; }

    // For tests and the debug overlay: the mixer channel of a source (-1 for
    // none), and how many channels play for sources now.
    int channelOf(const AudioSource& source) const;
    int channelsInUse() const { return static_cast<int>(voices_.size()); }
    int loadedClips() const { return static_cast<int>(chunks_.size()); }

private:
    struct Voice {
        Ref<AudioSource> source;
        std::string file;
        int channel = -1;
        bool loop = false;
        bool paused = false;
        bool failed = false;  // the mixer would not play it; left until the source stops
        double lastPosition = 0.0;
    };

    void open();
    // The loaded clip of a source, or null (reported once per clip).
    Mix_Chunk* chunkFor(const AudioSource& source, std::string& file);
    int freeChannel();
    void start(Voice& v, Mix_Chunk* chunk);

    AudioSystem& audio_;
    Assets& assets_;
    bool silent_ = false;
    std::string driver_;
    int channels_ = 0;
    std::vector<Voice> voices_;
    std::map<std::string, Mix_Chunk*> chunks_;  // by file
    std::set<std::string> failed_;              // clips reported once each
};

}  // namespace rr
