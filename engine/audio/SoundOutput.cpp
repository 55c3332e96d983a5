#include "engine/audio/SoundOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/render/Assets.h"

namespace rr {

namespace {

// Another part of the program may hold the audio subsystem too; a driver
// that failed stays chosen until every hold is let go.
void closeAudioSubsystem() {
    for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_AUDIO); ++i) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool tryOpen(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(SoundOutput::kFrequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        error = Mix_GetError();
        closeAudioSubsystem();
        return false;
    }
    return true;
}

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

SoundOutput::SoundOutput(AudioSystem& audio, Assets& assets) : audio_(audio), assets_(assets) {
    open();
}

void SoundOutput::open() {
    std::string error;
    if (!tryOpen(error)) {
        // No device here (or a driver that is not there): the driver list
        // does not fall back by itself, so pick the dummy one outright,
        // over whatever SDL_AUDIODRIVER says.
        const std::string first = error;
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (!tryOpen(error))
            throw std::runtime_error("sound output: no audio device (" + first +
                                     ") and the dummy driver failed too (" + error + ")");
        logWarning("sound output: no audio device ({}); playing silently", first);
    }
    Mix_Init(MIX_INIT_OGG);  // WAV needs nothing; OGG clips need the decoder
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver ? driver : "";
    silent_ = driver_ == "dummy";
    channels_ = Mix_AllocateChannels(kInitialChannels);
    logInfo("sound output: {} driver, {} channels", driver_, channels_);
}

SoundOutput::~SoundOutput() {
    Mix_HaltChannel(-1);
    for (auto& [file, chunk] : chunks_) Mix_FreeChunk(chunk);
    chunks_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SoundOutput::channelOf(const AudioSource& source) const {
    for (const Voice& v : voices_)
        if (v.source.get() == &source) return v.channel;
    return -1;
}

Mix_Chunk* SoundOutput::chunkFor(const AudioSource& source, std::string& file) {
    const std::string& handle = source.clip.path;
    if (failed_.count(handle)) return nullptr;
    try {
        file = assets_.clip(source.clip).file.string();
    } catch (const std::exception& e) {
        failed_.insert(handle);
        logError("sound output: clip '{}' cannot be played: {}", handle, e.what());
        return nullptr;
    }
    if (auto it = chunks_.find(file); it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) {
        failed_.insert(handle);
        logError("sound output: clip '{}' ({}) cannot be loaded: {}", handle, file, Mix_GetError());
        return nullptr;
    }
    chunks_[file] = chunk;
    return chunk;
}

int SoundOutput::freeChannel() {
    for (int ch = 0; ch < channels_; ++ch) {
        const bool taken = std::any_of(voices_.begin(), voices_.end(),
                                       [ch](const Voice& v) { return v.channel == ch; });
        if (!taken) return ch;
    }
    // More sounds at once than channels: double them (the mixer keeps the
    // ones playing as they are).
    const int first = channels_;
    channels_ = Mix_AllocateChannels(channels_ * 2);
    return first < channels_ ? first : -1;
}

void SoundOutput::start(Voice& v, Mix_Chunk* chunk) {
    v.paused = false;
    if (Mix_PlayChannel(v.channel, chunk, v.loop ? -1 : 0) < 0) {
        v.failed = true;
        logError("sound output: clip {} would not play: {}", v.file, Mix_GetError());
    }
}

void SoundOutput::update() {
    const std::vector<PlayingSound> playing = audio_.playing();
    auto listed = [&playing](const AudioSource* s) {
        return std::any_of(playing.begin(), playing.end(),
                           [s](const PlayingSound& p) { return p.source.get() == s; });
    };

    // Sources that stopped, finished or went away free their channel; a
    // paused one keeps it, paused.
    std::erase_if(voices_, [&](Voice& v) {
        const AudioSource* s = v.source.get();
        if (s && listed(s)) return false;
        if (s && s->isPaused()) {
            if (!v.paused && !v.failed) Mix_Pause(v.channel);
            v.paused = true;
            return false;
        }
        Mix_HaltChannel(v.channel);
        return true;
    });

    for (const PlayingSound& p : playing) {
        AudioSource* s = p.source.get();
        if (!s) continue;
        auto it = std::find_if(voices_.begin(), voices_.end(),
                               [s](const Voice& v) { return v.source.get() == s; });
        std::string file;
        if (it == voices_.end()) {
            Mix_Chunk* chunk = chunkFor(*s, file);
            if (!chunk) continue;
            const int channel = freeChannel();
            if (channel < 0) {
                logWarning("sound output: no mixer channel left for '{}'", s->clip.path);
                continue;
            }
            Voice& v = voices_.emplace_back();
            v.source = p.source;
            v.file = file;
            v.channel = channel;
            v.loop = p.loop;
            v.lastPosition = p.position;
            Mix_Volume(channel, mixerVolume(p.volume));
            start(v, chunk);
            continue;
        }

        Voice& v = *it;
        if (v.failed) continue;
        Mix_Chunk* chunk = chunkFor(*s, file);
        if (!chunk) continue;
        Mix_Volume(v.channel, mixerVolume(p.volume));
        // Played again from the start, given another clip, or set looping
        // after its one round ran out: start the channel over.
        const bool restarted = !p.loop && p.position + 1e-3 < v.lastPosition;
        const bool ranOut = !v.paused && p.loop && !Mix_Playing(v.channel);
        if (restarted || file != v.file || ranOut) {
            v.file = file;
            v.loop = p.loop;
            start(v, chunk);
        } else if (v.paused) {
            Mix_Resume(v.channel);
            v.paused = false;
        }
        // Looping switched off mid-round: the mixer keeps looping, but the
        // source stops itself at the end of the round and the channel with it.
        v.loop = p.loop;
        v.lastPosition = p.position;
    }
}

}  // namespace rr
