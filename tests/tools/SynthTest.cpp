// The sound synthesizer: lengths, loops, note sequences, the WAV it writes
// (read back by the game's own header reader) and its errors.

#include "tools/synth/Synth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/render/AssetFiles.h"
#include "tests/engine/render/AssetTestSupport.h"

namespace rr::tools {
namespace {

using nlohmann::json;
using testing::HasSubstr;

Rendered synth(const char* text) {
    return synthesize(json::parse(text), "test.synth.json");
}

// Loudest sample magnitude over [from, to) seconds, as a fraction of full scale.
double loudest(const Rendered& s, double from, double to) {
    int best = 0;
    for (size_t f = size_t(from * s.sampleRate);
         f < std::min(s.frames(), size_t(to * s.sampleRate)); ++f)
        for (int c = 0; c < s.channels; ++c)
            best = std::max(best, std::abs(int(s.samples[f * size_t(s.channels) + size_t(c)])));
    return best / 32767.0;
}

TEST(Synth, WritesAWavTheGameReadsWithTheExpectedLength) {
    rr::test::TempContent dir;
    const Rendered s = synth(R"({"duration": 0.5, "sampleRate": 22050, "channels": 2, "peak": 0.5,
        "layers": [{"wave": "square", "freq": 220, "length": 0.2, "pan": -1}]})");
    EXPECT_EQ(s.frames(), 11025u);
    EXPECT_NEAR(loudest(s, 0, 0.5), 0.5, 0.001);
    // Panned hard left: the right channel stays silent.
    for (size_t f = 0; f < s.frames(); ++f) ASSERT_EQ(s.samples[f * 2 + 1], 0) << f;

    const auto file = dir.root() / "sounds/sfx/beep.wav";
    writeWav(file, s);
    const SoundHeader h = readWavHeader(file);
    EXPECT_EQ(h.sampleRate, 22050);
    EXPECT_EQ(h.channels, 2);
    EXPECT_NEAR(h.duration, 0.5, 1e-9);
}

TEST(Synth, LengthFollowsTheLayersWhenNoDurationIsGiven) {
    // 0.1 s in, 0.2 s long, 0.05 s release.
    const Rendered s = synth(R"({"sampleRate": 10000, "layers": [{"wave": "sine", "freq": 300,
        "start": 0.1, "length": 0.2, "env": {"attack": 0.001, "release": 0.05}}]})");
    EXPECT_NEAR(double(s.frames()) / s.sampleRate, 0.35, 0.001);
    EXPECT_EQ(loudest(s, 0, 0.099), 0.0);
    EXPECT_GT(loudest(s, 0.1, 0.3), 0.8);
    // Same description, same samples: cooked files do not change from build to build.
    const Rendered again = synth(R"({"sampleRate": 10000, "layers": [{"wave": "sine", "freq": 300,
        "start": 0.1, "length": 0.2, "env": {"attack": 0.001, "release": 0.05}}]})");
    EXPECT_EQ(s.samples, again.samples);
}

TEST(Synth, NotesFollowTheTempoWithHoldsRestsAndHits) {
    // 60 beats a minute: C4 held two beats, a rest, a hit on beat 3.
    const Rendered s = synth(R"({"sampleRate": 8000, "tempo": 60, "layers": [{"wave": "sine",
        "freq": 500, "notes": "C4 - . x:0.5", "hold": 0.8,
        "env": {"attack": 0.001, "release": 0.001}}]})");
    EXPECT_NEAR(double(s.frames()) / s.sampleRate, 3.801, 0.002);
    EXPECT_GT(loudest(s, 0.0, 1.55), 0.8);
    EXPECT_EQ(loudest(s, 1.65, 2.99), 0.0);
    EXPECT_NEAR(loudest(s, 3.0, 3.7), 0.45, 0.05);  // velocity 0.5 of the loudest
    // C4 is 261.6 Hz: count rising zero crossings over the first second.
    int crossings = 0;
    for (size_t f = 1; f < 8000; ++f) crossings += s.samples[f - 1] < 0 && s.samples[f] >= 0;
    EXPECT_NEAR(crossings, 262, 2);
}

TEST(Synth, LoopsRunSeamlesslyFromTheEndIntoTheStart) {
    // A continuous tone and a note that rings past the end.
    const Rendered s = synth(R"({"duration": 1.0, "loop": true, "sampleRate": 8000, "layers": [
        {"wave": "sine", "freq": 50, "gain": 0.5},
        {"wave": "sine", "freq": 400, "start": 0.8, "length": 0.4}]})");
    ASSERT_EQ(s.frames(), 8000u);
    int largestStep = 0;
    for (size_t f = 1; f < s.frames(); ++f)
        largestStep = std::max(largestStep, std::abs(s.samples[f] - s.samples[f - 1]));
    EXPECT_LE(std::abs(s.samples.front() - s.samples.back()), largestStep);
    // The note's last 0.2 s sound at the start of the loop, over the tone alone.
    EXPECT_GT(loudest(s, 0.0, 0.15), loudest(s, 0.3, 0.7) * 1.3);
}

TEST(Synth, NoteNames) {
    const std::pair<const char*, int> good[] = {
        {"A4", 69}, {"C4", 60}, {"F#3", 54}, {"Bb2", 46}, {"C0", 12}};
    for (auto [name, number] : good) EXPECT_EQ(noteNumber(name), number) << name;
    for (const char* bad : {"H2", "C", "C#", "c4", "C44", "Cb"})
        EXPECT_THROW(noteNumber(bad), SynthError) << bad;
}

TEST(Synth, BadDescriptionsSayWhereAndWhat) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layers": [{"wave": "sqaure", "length": 1}]})",
         "layers[0].wave: unknown wave 'sqaure' (sine, square"},
        {R"({"layers": [{"length": 1, "colour": 3}]})", "layers[0]: unknown key 'colour'"},
        {R"({"layers": [{"length": 1, "gain": "loud"}]})", "layers[0].gain: expected a number"},
        {R"({"layers": [{"length": 1, "freq": [[0.5, 100], [0.2, 200]]}]})",
         "layers[0].freq: point 1: times must start at 0 or later and rise"},
        {R"({"loop": true, "layers": [{"length": 1}]})", "a loop needs its duration"},
        {R"({"layers": [{"notes": "C4"}]})", "needs the sound's tempo"},
        {R"({"tempo": 90, "layers": [{"notes": "C4 Q9"}]})", "token 2 'Q9'"},
        {R"({"tempo": 90, "layers": [{"notes": ". - C4"}]})", "token 2: '-' must follow"},
        {R"({"layers": [{"length": 1, "gain": 0}]})", "is silent"},
        {R"({"layers": [{"wave": "sine"}]})", "has no length and the sound no duration"},
        {R"({"layers": []})", "needs a list of layers"},
        {R"({"layers": [{"length": 1, "step": 2}]})", "layers[0].step: only a layer with notes"},
    };
    for (auto [text, says] : cases) {
        SCOPED_TRACE(text);
        try {
            synth(text);
            ADD_FAILURE() << "no error";
        } catch (const SynthError& e) {
            EXPECT_THAT(e.what(), HasSubstr("test.synth.json"));
            EXPECT_THAT(e.what(), HasSubstr(says));
        }
    }
    rr::test::TempContent dir;
    const auto broken = dir.write("sounds/broken.synth.json", "{ not json");
    EXPECT_THAT(
        [&] { synthesizeFile(broken); },
        testing::ThrowsMessage<SynthError>(HasSubstr(broken.string() + ": not valid JSON")));
}

}  // namespace
}  // namespace rr::tools
