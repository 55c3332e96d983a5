/*
 * Turns a JSON description of a sound into 16-bit samples and writes them as a WAV file. The text
 * is parsed, each layer is checked through Reader and stored as a LayerSpec, and layers become
 * timed Events, one for each repeat or struck note. Events are rendered one by one into a shared
 * buffer of doubles; echo, loop folding or an end fade follow, and only then is the whole mix
 * scaled to the peak and rounded. Events point into the list of layers, so that list must be
 * complete before the first event is made. Bad input surfaces as a SynthError that says where in
 * the description it lies.
 */
#include "tools/synth/Synth.h"

#include "engine/core/JsonRead.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <sstream>

namespace rr::tools {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A loop's continuous layers run this much past the end and fade into the start.
constexpr double kLoopCrossfade = 0.05;
// Seconds of fade-out for a sound with a fixed duration. The cut may fall in the middle of a swing
// of the wave, which would be heard as a click.
constexpr double kEndFade = 0.005;

// Piecewise-linear in time; holds the end values outside its points.
struct Curve {
    std::vector<std::pair<double, double>> points;
    double at(double t) const {
        if (points.empty()) return 0.0;
        if (t <= points.front().first) return points.front().second;
        // Takes the first point later than t, so t0 <= t < t1 and the divisor is above zero. With
        // points (0, 100) and (2, 300), t = 0.5 gives 100 + 200 * 0.5 / 2 = 150.
        for (size_t i = 1; i < points.size(); ++i)
            if (t < points[i].first) {
                const auto [t0, v0] = points[i - 1];
                const auto [t1, v1] = points[i];
                return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
            }
        return points.back().second;
    }
    // A curve of one point has the same value at every time, which lets renderEvent compute the
    // filter once instead of again and again.
    bool constant() const { return points.size() <= 1; }
    double end() const { return points.empty() ? 0.0 : points.back().first; }
};

// Walks a description, naming where in it something is wrong.
class Reader {
public:
    Reader(const json& j, std::string where) : j_(j), where_(std::move(where)) {}

    [[noreturn]] void fail(const std::string& why) const {
        throw SynthError(fmt::format("{}: {}", where_, why));
    }
    const std::string& where() const { return where_; }
    const json& value() const { return j_; }

    // Unknown keys are an error so that a misspelt setting is not silently replaced by its
    // default. A "comment" key is accepted in every object checked here.
    void allowKeys(std::initializer_list<const char*> keys) const {
        if (!j_.is_object()) fail("expected an object");
        for (const auto& [key, v] : j_.items()) {
            bool known = key == "comment";
            for (const char* k : keys) known = known || key == k;
            if (!known) {
                std::string list;
                for (const char* k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
                fail(fmt::format("unknown key '{}' (known: {})", key, list));
            }
        }
    }
    bool has(const char* key) const { return j_.is_object() && j_.contains(key); }
    // The key must exist, so callers test has() first or are already handling a value they read
    // from it. The longer path is what makes a message point at the nested entry, as in
    // "layers[2].filter.cutoff".
    Reader at(const char* key) const { return Reader(j_.at(key), where_ + "." + key); }

    // The fallback is returned without the range check, so a caller can pass one outside the range
    // to mean "not given": tempo does this with 0 against a minimum of 1.
    double number(const char* key, double fallback, double lo, double hi) const {
        if (!has(key)) return fallback;
        const json& v = j_.at(key);
        if (!v.is_number()) at(key).fail("expected a number");
        const double d = v.get<double>();
        // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
        if (!(d >= lo && d <= hi)) at(key).fail(fmt::format("{} is outside {} to {}", d, lo, hi));
        return d;
    }
    bool flag(const char* key, bool fallback) const {
        if (!has(key)) return fallback;
        if (!j_.at(key).is_boolean()) at(key).fail("expected true or false");
        return j_.at(key).get<bool>();
    }
    std::string text(const char* key, const std::string& fallback) const {
        if (!has(key)) return fallback;
        if (!j_.at(key).is_string()) at(key).fail("expected a text");
        return j_.at(key).get<std::string>();
    }
    // A number, or a list of [time, value] pairs with rising times.
    Curve curve(const char* key, double fallback, double lo, double hi) const {
        Curve c;
        if (!has(key)) {
            c.points.push_back({0.0, fallback});
            return c;
        }
        const Reader r = at(key);
        const json& v = r.value();
        if (v.is_number()) {
            c.points.push_back({0.0, number(key, fallback, lo, hi)});
            return c;
        }
        if (!v.is_array() || v.empty())
            r.fail("expected a number or a list of [time, value] pairs");
        for (size_t i = 0; i < v.size(); ++i) {
            const json& p = v[i];
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                r.fail(fmt::format("point {} is not a [time, value] pair", i));
            const double t = p[0].get<double>(), val = p[1].get<double>();
            // Times must rise strictly: Curve::at searches the points in order and relies on it.
            if (t < 0 || (!c.points.empty() && t <= c.points.back().first))
                r.fail(fmt::format("point {}: times must start at 0 or later and rise", i));
            if (!(val >= lo && val <= hi))
                r.fail(fmt::format("point {}: {} is outside {} to {}", i, val, lo, hi));
            c.points.push_back({t, val});
        }
        return c;
    }

private:
    // Only a reference, so the JSON document has to outlive every Reader made from it.
    const json& j_;
    std::string where_;
};

enum class Wave { Sine, Square, Saw, Triangle, Pulse, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

// The checked form of one entry of "layers". Frequencies are in Hz and times in seconds, except
// that step and at count beats and hold is a fraction of the written note length. Vibrato depth is
// in semitones and unison detune in cents.
struct LayerSpec {
    Wave wave = Wave::Sine;
    Curve freq;
    double duty = 0.5;
    double start = 0.0;
    // Empty means no length was given. Without an amp curve or notes, such a layer is open-ended
    // and lasts to the end of the sound.
    std::optional<double> length;
    bool useAmpCurve = false;
    Curve amp;
    double attack = 0.005, decay = 0.0, sustain = 1.0, release = 0.01;
    double gain = 1.0, pan = 0.0;
    double tremoloRate = 0.0, tremoloDepth = 0.0;
    double vibratoRate = 0.0, vibratoDepth = 0.0;
    FilterType filter = FilterType::None;
    Curve cutoff;
    double q = 0.707;
    double drive = 0.0;
    int unisonVoices = 1;
    double unisonDetune = 0.0;
    int repeatCount = 1;
    double repeatEvery = 0.0;
    bool hasNotes = false;
    std::string notes;
    double step = 1.0, at = 0.0, hold = 0.9;
};

// One sounding of a layer, with start and length in seconds. It does not own its layer, so the
// LayerSpec must stay at the same address until rendering is done.
struct Event {
    const LayerSpec* layer = nullptr;
    double start = 0.0, length = 0.0;
    double freqRatio = 1.0;  // the note's pitch over the layer's freq
    double velocity = 1.0;
    uint32_t seed = 1;
    double end() const { return start + length + (layer->useAmpCurve ? 0.0 : layer->release); }
};

LayerSpec readLayer(const Reader& r) {
    r.allowKeys({"wave", "freq", "duty", "start", "length", "env", "amp", "gain", "pan", "tremolo",
                 "vibrato", "filter", "drive", "unison", "repeat", "notes", "step", "at", "hold"});
    LayerSpec l;
    const std::string wave = r.text("wave", "sine");
    if (wave == "sine")
        l.wave = Wave::Sine;
    else if (wave == "square")
        l.wave = Wave::Square;
    else if (wave == "saw")
        l.wave = Wave::Saw;
    else if (wave == "triangle")
        l.wave = Wave::Triangle;
    else if (wave == "pulse")
        l.wave = Wave::Pulse;
    else if (wave == "noise")
        l.wave = Wave::Noise;
    else
        r.at("wave").fail(
            fmt::format("unknown wave '{}' (sine, square, saw, triangle, pulse, noise)", wave));
    // The lower limit of 1 Hz also protects expandNotes, which divides by the frequency at time 0.
    l.freq = r.curve("freq", 440.0, 1.0, 20000.0);
    l.duty = r.number("duty", 0.5, 0.01, 0.99);
    l.start = r.number("start", 0.0, 0.0, 3600.0);
    if (r.has("length")) l.length = r.number("length", 0.0, 0.0001, 3600.0);
    // Both would set the loudness over time, and envelope() follows just one of them.
    if (r.has("env") && r.has("amp")) r.fail("give either env or amp, not both");
    if (r.has("env")) {
        const Reader e = r.at("env");
        e.allowKeys({"attack", "decay", "sustain", "release"});
        l.attack = e.number("attack", l.attack, 0.0, 60.0);
        l.decay = e.number("decay", l.decay, 0.0, 60.0);
        l.sustain = e.number("sustain", l.sustain, 0.0, 1.0);
        l.release = e.number("release", l.release, 0.0, 60.0);
    }
    if (r.has("amp")) {
        l.useAmpCurve = true;
        l.amp = r.curve("amp", 1.0, 0.0, 1.0);
    }
    l.gain = r.number("gain", 1.0, 0.0, 16.0);
    l.pan = r.number("pan", 0.0, -1.0, 1.0);
    if (r.has("tremolo")) {
        const Reader t = r.at("tremolo");
        t.allowKeys({"rate", "depth"});
        l.tremoloRate = t.number("rate", 5.0, 0.0, 1000.0);
        l.tremoloDepth = t.number("depth", 0.5, 0.0, 1.0);
    }
    if (r.has("vibrato")) {
        const Reader v = r.at("vibrato");
        v.allowKeys({"rate", "depth"});
        l.vibratoRate = v.number("rate", 5.0, 0.0, 1000.0);
        l.vibratoDepth = v.number("depth", 0.2, 0.0, 24.0);
    }
    if (r.has("filter")) {
        const Reader f = r.at("filter");
        f.allowKeys({"type", "cutoff", "q"});
        const std::string type = f.text("type", "lowpass");
        if (type == "lowpass")
            l.filter = FilterType::Lowpass;
        else if (type == "highpass")
            l.filter = FilterType::Highpass;
        else if (type == "bandpass")
            l.filter = FilterType::Bandpass;
        else
            f.at("type").fail(
                fmt::format("unknown filter '{}' (lowpass, highpass, bandpass)", type));
        l.cutoff = f.curve("cutoff", 1000.0, 10.0, 20000.0);
        l.q = f.number("q", 0.707, 0.1, 30.0);
    }
    l.drive = r.number("drive", 0.0, 0.0, 50.0);
    if (r.has("unison")) {
        const Reader u = r.at("unison");
        u.allowKeys({"voices", "detune"});
        l.unisonVoices = int(u.number("voices", 3, 1, 16));
        l.unisonDetune = u.number("detune", 10.0, 0.0, 1200.0);
    }
    if (r.has("repeat")) {
        const Reader p = r.at("repeat");
        p.allowKeys({"count", "every"});
        l.repeatCount = int(p.number("count", 1, 1, 100000));
        l.repeatEvery = p.number("every", 0.0, 0.0, 3600.0);
    }
    if (r.has("notes")) {
        l.hasNotes = true;
        l.notes = r.text("notes", "");
        l.step = r.number("step", 1.0, 0.001, 64.0);
        l.at = r.number("at", 0.0, 0.0, 100000.0);
        l.hold = r.number("hold", 0.9, 0.01, 1.0);
    } else {
        // These keys are read only together with notes, so on another layer they would have no
        // effect; an error says so instead.
        for (const char* k : {"step", "at", "hold"})
            if (r.has(k)) r.at(k).fail("only a layer with notes takes it");
    }
    return l;
}

// Equal temperament with note 69 at 440 Hz. Twelve semitones double the pitch, so 81 gives 880 Hz
// and 60 about 261.6 Hz.
double noteHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Derives a repeatable seed, so the same description renders the same noise and voice phases each
// time. Zero is replaced by 1 because the xorshift generator in renderEvent would stay at zero for
// ever.
uint32_t mixSeed(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    return h ? h : 1u;
}

// Notes: tokens a step apart; "-" lengthens the token before it.
void expandNotes(const LayerSpec& l, size_t layerIndex, double tempo, const Reader& r,
                 std::vector<Event>& out) {
    // Zero stands for a missing tempo, and the next line divides by it.
    if (tempo <= 0) r.fail("a layer with notes needs the sound's tempo");
    const double beat = 60.0 / tempo;
    struct Hit {
        int steps = 1;
        std::vector<double> ratios;
        double velocity = 1.0;
    };
    std::vector<std::pair<int, Hit>> placed;  // first step, hit
    std::istringstream in(l.notes);
    std::string token;
    // index counts tokens from 1 for the messages, while pos is the step in the pattern counted
    // from 0. Rests and "-" advance both, so they take up time as well.
    int index = 0, pos = 0;
    bool holding = false;
    for (; in >> token; ++pos) {
        ++index;
        if (token == ".") {
            holding = false;
            continue;
        }
        if (token == "-") {
            // holding is true only after a hit, perhaps already lengthened, so placed cannot be
            // empty when its last entry gets another step. A "-" after a rest or at the start is
            // refused.
            if (!holding)
                r.at("notes").fail(fmt::format("token {}: '-' must follow a note or hit", index));
            placed.back().second.steps++;
            continue;
        }
        Hit hit;
        std::string body = token;
        if (const size_t colon = token.find(':'); colon != std::string::npos) {
            body = token.substr(0, colon);
            const std::string v = token.substr(colon + 1);
            char* end = nullptr;
            hit.velocity = std::strtod(v.c_str(), &end);
            // The test for an empty text is needed as well: strtod reads nothing from "C4:" and
            // leaves end on the terminator, which would look like a complete number.
            if (v.empty() || *end != '\0' || hit.velocity < 0 || hit.velocity > 4)
                r.at("notes").fail(fmt::format("token {} '{}': bad velocity", index, token));
        }
        std::stringstream parts(body);
        std::string part;
        // A chord is split at its plus signs: "C4+E4+G4:0.5" yields three ratios that share the
        // velocity 0.5. A part "x" plays the layer at its own frequency.
        while (std::getline(parts, part, '+')) {
            if (part == "x") {
                hit.ratios.push_back(1.0);
                continue;
            }
            try {
                // The ratio is taken against the curve's value at time 0 and later multiplies the
                // whole curve, so a sweep keeps its shape. On a layer that slides from 440 to 220
                // Hz, A5 has the ratio 2 and slides from 880 to 440 Hz.
                hit.ratios.push_back(noteHz(noteNumber(part)) / l.freq.at(0.0));
            } catch (const SynthError& e) {
                r.at("notes").fail(fmt::format("token {} '{}': {}", index, token, e.what()));
            }
        }
        if (hit.ratios.empty())
            r.at("notes").fail(fmt::format("token {} '{}': no note", index, token));
        placed.push_back({pos, hit});
        holding = true;
    }
    if (placed.empty()) r.at("notes").fail("has no notes");
    const int patternSteps = pos;
    // Without an explicit interval the pattern repeats back to back, trailing rests included: four
    // steps of 0.5 beats repeat every 2 beats. For a layer with notes repeatEvery is in beats,
    // while synthesize uses it as seconds for the others.
    const double every = l.repeatEvery > 0 ? l.repeatEvery : patternSteps * l.step;
    for (int rep = 0; rep < l.repeatCount; ++rep)
        for (size_t h = 0; h < placed.size(); ++h) {
            const auto& [stepIndex, hit] = placed[h];
            for (size_t n = 0; n < hit.ratios.size(); ++n) {
                Event e;
                e.layer = &l;
                // At tempo 120 a beat is 0.5 s. With four steps of 0.5 beats, step 3 of the second
                // round starts at (2 + 1.5) * 0.5 = 1.75 s. A hit lengthened to two steps at hold
                // 0.9 lasts 2 * 0.5 * 0.5 * 0.9 = 0.45 s.
                e.start = (l.at + rep * every + stepIndex * l.step) * beat;
                e.length = hit.steps * l.step * beat * l.hold;
                e.freqRatio = hit.ratios[n];
                e.velocity = hit.velocity;
                e.seed =
                    mixSeed(mixSeed(uint32_t(layerIndex + 1), uint32_t(rep)), uint32_t(h * 16 + n));
                out.push_back(e);
            }
        }
}

// A second-order filter with its own memory of the last two inputs and outputs. set() replaces
// only the coefficients and leaves that memory alone, so the cutoff can move during a sound
// without restarting the filter. Each event needs its own instance.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(FilterType type, double hz, double q, double rate) {
        // Keeps the cutoff below half the sample rate, where the formulas stop making sense. At
        // 8000 samples a second a cutoff of 20000 Hz becomes 3600 Hz.
        hz = std::min(hz, rate * 0.45);
        const double w = kTwoPi * hz / rate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        switch (type) {
            case FilterType::Lowpass:
                b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
                break;
            case FilterType::Highpass:
                b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
                break;
            case FilterType::Bandpass:
                b0 = alpha, b1 = 0, b2 = -alpha;
                break;
            case FilterType::None:
                b0 = a0, b1 = b2 = 0;
                break;
        }
        a1 = -2 * cw, a2 = 1 - alpha;
        // Dividing everything by a0 here spares run() a division for each sample.
        b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
    }
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must be moved before the newer ones are overwritten, and only after y
        // has used them all.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Band-limited step correction for the saw and square edges.
double polyBlep(double t, double dt) {
    // t is the phase since the step and dt the phase covered by one sample; only the samples next
    // to the step are corrected. The result goes from -1 at the step to 0 one sample later, and
    // below from 0 up to 1 just before the step. A jump from -1 to 1 therefore passes through 1 -
    // 1 = 0 at phase 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double oscillator(Wave wave, double phase, double dt, double duty) {
    switch (wave) {
        case Wave::Sine:
            return std::sin(kTwoPi * phase);
        case Wave::Saw:
            // The correction is subtracted because the saw falls at the wrap, whereas a pulse
            // rises there.
            return 2.0 * phase - 1.0 - polyBlep(phase, dt);
        case Wave::Triangle:
            return 1.0 - 4.0 * std::abs(phase - 0.5);
        case Wave::Square:
            duty = 0.5;
            [[fallthrough]];
        case Wave::Pulse: {
            double v = phase < duty ? 1.0 : -1.0;
            v += polyBlep(phase, dt);
            // Shifts the phase so that the falling edge at duty lies at 0, where polyBlep expects
            // a step. With duty 0.25, phase 0.1 becomes -0.15 and wraps to 0.85.
            double shifted = phase - duty;
            if (shifted < 0) shifted += 1.0;
            v -= polyBlep(shifted, dt);
            return v;
        }
        // Noise has no phase; renderEvent draws it from its random generator and does not come
        // here for it.
        case Wave::Noise:
            return 0.0;
    }
    return 0.0;
}

// Gives the level at t seconds into the event. The release starts from the level reached at
// length, not from sustain, so a short note does not jump: with attack 0.1, length 0.05 and
// release 0.1, the level at t = 0.1 is 0.5 * 0.5 = 0.25. An attack or decay of zero is skipped by
// its comparison, so nothing is divided by zero. An amp curve holds its last value until length if
// that comes later.
double envelope(const LayerSpec& l, double t, double length) {
    if (l.useAmpCurve) return t > std::max(length, l.amp.end()) ? 0.0 : l.amp.at(t);
    auto held = [&](double u) {
        if (u < l.attack) return u / l.attack;
        u -= l.attack;
        if (u < l.decay) return 1.0 + (l.sustain - 1.0) * u / l.decay;
        return l.sustain;
    };
    if (t < length) return held(t);
    if (l.release <= 0) return 0.0;
    const double u = t - length;
    return u >= l.release ? 0.0 : held(length) * (1.0 - u / l.release);
}

// Adds one event into a float buffer of `channels` interleaved channels.
void renderEvent(const Event& e, int rate, int channels, std::vector<double>& buf) {
    const LayerSpec& l = *e.layer;
    const size_t frames = buf.size() / size_t(channels);
    const size_t first = size_t(std::llround(e.start * rate));
    const double duration = l.useAmpCurve ? std::max(e.length, l.amp.end()) : e.length + l.release;
    const size_t count = size_t(std::ceil(duration * rate));
    // Maps pan -1 to 1 onto a quarter circle, so the summed power of both channels stays the same.
    // The factor of root 2 makes both gains 1 in the centre, equal to mono; fully left gives about
    // 1.414 and 0. Mono output ignores pan.
    const double panAngle = (l.pan + 1.0) * std::numbers::pi / 4.0;
    const double gains[2] = {channels == 2 ? std::cos(panAngle) * std::sqrt(2.0) : 1.0,
                             channels == 2 ? std::sin(panAngle) * std::sqrt(2.0) : 1.0};
    const int voices = l.wave == Wave::Noise ? 1 : l.unisonVoices;
    std::vector<double> phase(static_cast<size_t>(voices)), detune(static_cast<size_t>(voices));
    uint32_t rng = e.seed;
    auto random = [&rng] {
        rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
        return double(rng) / 4294967295.0;
    };
    for (int v = 0; v < voices; ++v) {
        // Spreads the voices evenly around the pitch: three voices with a detune of 10 cents lie
        // at -5, 0 and +5. The single voice is handled apart because voices - 1 would be a zero
        // divisor.
        const double spread = voices == 1 ? 0.0 : double(v) / (voices - 1) - 0.5;
        detune[size_t(v)] = std::pow(2.0, spread * l.unisonDetune / 1200.0);
        phase[size_t(v)] = voices == 1 ? 0.0 : random();
    }
    // Voices with unrelated phases add up in power rather than amplitude, so dividing by the root
    // of their number keeps the loudness about level.
    const double voiceGain = 1.0 / std::sqrt(double(voices));
    Biquad filter;
    const bool filtered = l.filter != FilterType::None;
    if (filtered) filter.set(l.filter, l.cutoff.at(0.0), l.q, rate);
    for (size_t i = 0; i < count && first + i < frames; ++i) {
        const double t = double(i) / rate;
        const double env = envelope(l, t, e.length);
        // Curves run on the event's own time, so each note or repeat starts its sweep afresh.
        double hz = l.freq.at(t) * e.freqRatio;
        if (l.vibratoDepth > 0)
            hz *= std::pow(2.0, l.vibratoDepth * std::sin(kTwoPi * l.vibratoRate * t) / 12.0);
        double s = 0.0;
        if (l.wave == Wave::Noise) {
            s = random() * 2.0 - 1.0;
        } else {
            for (int v = 0; v < voices; ++v) {
                // At most half a cycle a sample, which also keeps the two correction zones of
                // polyBlep from overlapping.
                const double dt = std::min(0.5, hz * detune[size_t(v)] / rate);
                s += oscillator(l.wave, phase[size_t(v)], dt, l.duty) * voiceGain;
                phase[size_t(v)] += dt;
                phase[size_t(v)] -= std::floor(phase[size_t(v)]);
            }
        }
        if (filtered) {
            // A moving cutoff is followed in steps of 32 samples to save the sine and cosine on
            // every sample.
            if (!l.cutoff.constant() && i % 32 == 0)
                filter.set(l.filter, l.cutoff.at(t), l.q, rate);
            s = filter.run(s);
        }
        // Dividing by tanh(drive) keeps a full-scale input at full scale. Shaping comes before
        // envelope and gain, so the amount of distortion does not change as the note fades.
        if (l.drive > 0) s = std::tanh(l.drive * s) / std::tanh(l.drive);
        double a = env * l.gain * e.velocity;
        // Starts at full level and dips to 1 - depth half a period later; depth 0.5 swings between
        // 1 and 0.5.
        if (l.tremoloDepth > 0)
            a *= 1.0 - l.tremoloDepth * (0.5 - 0.5 * std::cos(kTwoPi * l.tremoloRate * t));
        for (int c = 0; c < channels; ++c)
            buf[(first + i) * size_t(channels) + size_t(c)] += s * a * gains[c];
    }
}

}  // namespace

int noteNumber(const std::string& name) {
    // Octaves start at C, not A, which is why A and B have the highest values. F#3 becomes 5 + 1 +
    // (3 + 1) * 12 = 54, and A4 becomes 69.
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw SynthError(fmt::format("'{}' is not a note (like C4, F#3, Bb2)", name));
    int n = kSemitone[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        ++n, ++i;
    else if (name[i] == 'b')
        --n, ++i;
    // Exactly one digit must remain, so octaves run from 0 to 9, and names such as "C#" or "C10"
    // are refused.
    if (i >= name.size() || name.find_first_not_of("0123456789", i) != std::string::npos ||
        name.size() - i > 1)
        throw SynthError(fmt::format("'{}' is not a note (like C4, F#3, Bb2)", name));
    const int octave = name[i] - '0';
    return (octave + 1) * 12 + n;
}

Rendered synthesize(const json& description, const std::string& what) {
    const Reader top(description, what);
    top.allowKeys(
        {"duration", "sampleRate", "channels", "loop", "peak", "tempo", "echo", "layers"});
    Rendered out;
    out.sampleRate = int(top.number("sampleRate", 44100, 8000, 96000));
    out.channels = int(top.number("channels", 1, 1, 2));
    const bool loop = top.flag("loop", false);
    const double peak = top.number("peak", 0.9, 0.01, 1.0);
    const double tempo = top.number("tempo", 0.0, 1.0, 1000.0);
    std::optional<double> duration;
    if (top.has("duration")) duration = top.number("duration", 0.0, 0.001, 600.0);
    if (loop && !duration) top.fail("a loop needs its duration");
    double echoDelay = 0, echoFeedback = 0, echoMix = 0;
    if (top.has("echo")) {
        const Reader e = top.at("echo");
        e.allowKeys({"delay", "feedback", "mix"});
        echoDelay = e.number("delay", 0.25, 0.001, 5.0);
        echoFeedback = e.number("feedback", 0.3, 0.0, 0.95);
        echoMix = e.number("mix", 0.3, 0.0, 1.0);
    }
    if (!top.has("layers") || !description["layers"].is_array() || description["layers"].empty())
        top.fail("needs a list of layers");

    const json& layersJson = description["layers"];
    // Filled completely before any event is made and not changed afterwards, because each Event
    // keeps a pointer to its element.
    std::vector<LayerSpec> layers;
    layers.reserve(layersJson.size());
    for (size_t i = 0; i < layersJson.size(); ++i)
        layers.push_back(readLayer(Reader(layersJson[i], fmt::format("{}: layers[{}]", what, i))));

    // Expand into events; a loop's open-ended layers are continuous.
    std::vector<Event> events, continuous;
    for (size_t i = 0; i < layers.size(); ++i) {
        const LayerSpec& l = layers[i];
        const Reader r(layersJson[i], fmt::format("{}: layers[{}]", what, i));
        if (l.hasNotes) {
            expandNotes(l, i, tempo, r, events);
            continue;
        }
        const bool open = !l.length && !l.useAmpCurve;
        if (open && !duration) r.fail("has no length and the sound no duration");
        for (int rep = 0; rep < l.repeatCount; ++rep) {
            Event e;
            e.layer = &l;
            e.start = l.start + rep * l.repeatEvery;
            // An explicit length wins, then an open layer takes what is left of the sound, and
            // otherwise the amp curve's last point decides.
            e.length = l.length ? *l.length : open ? *duration - e.start : l.amp.end();
            e.seed = mixSeed(uint32_t(i + 1), uint32_t(rep));
            if (open && loop) {
                e.length += kLoopCrossfade;
                continuous.push_back(e);
            } else {
                if (e.length <= 0) r.fail("starts after the end of the sound");
                events.push_back(e);
            }
        }
    }
    double eventsEnd = 0;
    for (const Event& e : events) eventsEnd = std::max(eventsEnd, e.end());
    double echoTail = 0;
    // Counts the echoes until they have dropped to a thousandth, at most 6 s in all. Feedback 0.3
    // needs 5.74, rounded up to 6 echoes, so a delay of 0.25 s gives a tail of 1.5 s.
    if (echoMix > 0 && echoFeedback > 0)
        echoTail = std::min(6.0, echoDelay * std::ceil(std::log(0.001) / std::log(echoFeedback)));
    else if (echoMix > 0)
        echoTail = echoDelay;
    const double length = duration ? *duration : eventsEnd + echoTail;
    // Renders beyond the final length because a loop needs what rings on after its end: the tails
    // are folded back and the crossfade reads up to kLoopCrossfade past the last frame.
    const double rendered = std::max(length, eventsEnd) + echoTail + kLoopCrossfade;

    const int rate = out.sampleRate, ch = out.channels;
    const size_t frames = std::max<size_t>(1, size_t(std::llround(length * rate)));
    const size_t totalFrames = size_t(std::ceil(rendered * rate)) + 1;
    std::vector<double> mix(totalFrames * size_t(ch), 0.0);
    for (const Event& e : events) renderEvent(e, rate, ch, mix);
    if (!continuous.empty()) {
        // Open layers get a buffer of their own, since the crossfade must not touch the notes and
        // other events already in mix.
        std::vector<double> drone(totalFrames * size_t(ch), 0.0);
        for (const Event& e : continuous) renderEvent(e, rate, ch, drone);
        // What runs past the end fades into the start, so the seam is continuous.
        const size_t fade = std::min(frames, size_t(kLoopCrossfade * rate));
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < ch; ++c) {
                double v = drone[i * size_t(ch) + size_t(c)];
                if (i < fade) {
                    // At frame 0 only the overrun is heard, which directly continues the loop's
                    // last frame; by the end of the fade the normal start has taken over.
                    const double w = double(i) / double(fade);
                    v = v * w + drone[(frames + i) * size_t(ch) + size_t(c)] * (1.0 - w);
                }
                mix[i * size_t(ch) + size_t(c)] += v;
            }
    }
    if (echoMix > 0) {
        const size_t d = std::max<size_t>(1, size_t(std::llround(echoDelay * rate)));
        // Kept apart from mix so that each echo is built from the dry sound. Every frame reads wet
        // one delay earlier, already computed because d is at least 1: feedback 0.3 gives echoes
        // of 1, 0.3 and 0.09 times the source, before echoMix.
        std::vector<double> wet(mix.size(), 0.0);
        for (size_t i = d; i < totalFrames; ++i)
            for (int c = 0; c < ch; ++c) {
                const size_t k = i * size_t(ch) + size_t(c),
                             back = (i - d) * size_t(ch) + size_t(c);
                wet[k] = mix[back] + echoFeedback * wet[back];
            }
        for (size_t k = 0; k < mix.size(); ++k) mix[k] += echoMix * wet[k];
    }
    // The modulo lets a tail longer than the loop go round several times. Open layers were added
    // only up to frames, so their overrun is not counted again here.
    if (loop) {
        // Tails of notes and echoes ring on into the next time round.
        for (size_t i = frames; i < totalFrames; ++i)
            for (int c = 0; c < ch; ++c)
                mix[(i % frames) * size_t(ch) + size_t(c)] += mix[i * size_t(ch) + size_t(c)];
    } else if (duration) {
        // At 44100 samples a second this is 220 frames, with the factor falling from 1 to 1/220.
        const size_t fade = std::min(frames, size_t(kEndFade * rate));
        for (size_t i = frames - fade; i < frames; ++i)
            for (int c = 0; c < ch; ++c)
                mix[i * size_t(ch) + size_t(c)] *= double(frames - i) / double(fade);
    }
    mix.resize(frames * size_t(ch));
    double loudest = 0;
    for (double v : mix) loudest = std::max(loudest, std::abs(v));
    // Also guards the division below, which would blow up rounding dust or divide by zero.
    if (loudest < 1e-9) top.fail("is silent: every layer has zero gain or no time to sound");
    // Layer gains therefore matter only relative to each other. With peak 0.9 and a loudest value
    // of 1.8 the scale is 16383.5, and that value becomes 29490.
    const double scale = peak / loudest * 32767.0;
    out.samples.resize(mix.size());
    for (size_t k = 0; k < mix.size(); ++k)
        out.samples[k] = int16_t(std::clamp(std::lround(mix[k] * scale), -32768L, 32767L));
    return out;
}

// Errors from reading and parsing are rethrown as SynthError with the file's name, so a caller has
// one type to catch for them and for a bad description.
Rendered synthesizeFile(const fs::path& file) {
    std::string text;
    try {
        text = readTextFile(file);
    } catch (const JsonReadError& e) {
        throw SynthError(fmt::format("{}: cannot be opened: {}", file.string(), e.what()));
    }
    json doc;
    try {
        doc = parseJson(text);
    } catch (const JsonReadError& e) {
        throw SynthError(fmt::format("{}: not valid JSON: {}", file.string(), e.what()));
    }
    return synthesize(doc, file.string());
}

void writeWav(const fs::path& file, const Rendered& sound) {
    if (!file.parent_path().empty()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    if (!out) throw SynthError(fmt::format("{}: cannot be written", file.string()));
    // Writes the low byte first by shifting, so the result does not depend on the byte order of
    // the machine.
    auto le = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xff));
    };
    const uint32_t dataBytes = uint32_t(sound.samples.size() * 2);
    const uint16_t block = uint16_t(sound.channels * 2);
    out.write("RIFF", 4);
    // The size that follows "RIFF" leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for
    // the format chunk and 8 for the data chunk's header make 36.
    le(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    le(16, 4);
    le(1, 2);  // PCM
    le(uint32_t(sound.channels), 2);
    le(uint32_t(sound.sampleRate), 4);
    // Bytes per second: 44100 stereo frames of 4 bytes make 176400.
    le(uint32_t(sound.sampleRate) * block, 4);
    le(block, 2);
    le(16, 2);
    out.write("data", 4);
    le(dataBytes, 4);
    for (int16_t s : sound.samples) le(uint32_t(uint16_t(s)), 2);
    // A stream keeps its error state, so one test here answers for every write that has failed so
    // far.
    if (!out) throw SynthError(fmt::format("{}: cannot be written", file.string()));
}

}  // namespace rr::tools
