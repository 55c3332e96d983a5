#pragma once

// The game's sound synthesizer: every sound effect and the music are
// described as text (content/sounds/**/*.synth.json) and cooked to 16-bit PCM
// WAV at build time. A description is a list of layers mixed together:
//
//   {"duration": 1.0,            seconds; default: until the last layer ends
//    "sampleRate": 44100, "channels": 1 or 2,
//    "loop": false,              true: the end runs seamlessly into the start
//    "peak": 0.9,                the loudest sample after mixing
//    "tempo": 120,               beats a minute, for layers with notes
//    "echo": {"delay": 0.3, "feedback": 0.35, "mix": 0.3},
//    "layers": [{
//      "wave": "sine" | "square" | "saw" | "triangle" | "pulse" | "noise",
//      "freq": 440 or [[t, hz], ...],   a curve: seconds from the layer's start
//      "duty": 0.25,                    pulse width
//      "start": 0, "length": 0.5,       seconds (length: default to the end)
//      "env": {"attack", "decay", "sustain", "release"},  seconds, sustain level
//      "amp": [[t, level], ...],        instead of env
//      "gain": 1, "pan": 0,             pan -1 left .. 1 right
//      "tremolo": {"rate": hz, "depth": 0..1},
//      "vibrato": {"rate": hz, "depth": semitones},
//      "filter": {"type": "lowpass" | "highpass" | "bandpass", "cutoff": hz or curve, "q": 0.7},
//      "drive": 0,                      tanh saturation
//      "unison": {"voices": 3, "detune": cents},
//      "repeat": {"count": 4, "every": 0.5},   seconds; beats for a layer with notes,
//                                               whose pattern repeats end to end by default
//      "notes": "C4 E4+G4 - . x",      a sequence instead of one sound:
//      "step": 0.5, "at": 0, "hold": 0.9  beats per token, first beat, sounding part
//    }]}
//
// Note tokens: a note name (C4, F#3, Bb2), a chord joined by '+', "x" for the
// layer's own freq (drums), "." a rest, "-" holds the previous token; ":0.5"
// after a token sets its velocity. Output is deterministic (seeded noise).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace rr::tools {

class SynthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Rendered {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return samples.size() / size_t(channels); }
};

// `what` names the description in errors (usually its file).
Rendered synthesize(const nlohmann::json& description, const std::string& what);

// Reads a .synth.json file; errors name the file.
Rendered synthesizeFile(const std::filesystem::path& file);

void writeWav(const std::filesystem::path& file, const Rendered& sound);

// MIDI-style note number of "C4", "F#3", "Bb2"...; A4 = 69. Throws SynthError.
int noteNumber(const std::string& name);

}  // namespace rr::tools
