/*
 * Turns a RunRecord into the bytes of a run file and back, and works out a few facts from a
 * record, such as the pose at a given time. A file is a 40-byte header followed by one payload
 * whose size and checksum the header holds. writePayload() and readPayload() walk the same fields
 * in the same order, with no tags between them, so a change to one needs its match in the other
 * and a version test for older files. decodeRun() checks the header and checksum before it parses,
 * and reports trouble as a RunFileError whose kind tells the cases apart.
 */
#include "game/replay/RunFile.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <iterator>

namespace rr {

namespace {

constexpr std::array<uint8_t, 8> kMagic = {'R', 'R', 'R', 'U', 'N', '\r', '\n', 0x1a};
// 8 bytes of magic, then version, level, mode and flags at 4 each, the handling hash at 8, and the
// payload's size and checksum at 4 each: 8 + 16 + 8 + 8 = 40. encodeRun() must write exactly this
// much before the payload.
constexpr size_t kHeaderSize = 40;
// Far above any run a level takes, and under what a damaged size field
// could make us allocate.
constexpr uint32_t kMaxPayload = 64u << 20;
// Also keeps the product in Reader::count() small: 16,777,216 items of 40 bytes, the largest size
// asked for here, is 671,088,640, which fits in 32 bits.
constexpr uint32_t kMaxCount = 1u << 24;

class Writer {
public:
    std::vector<uint8_t> bytes;

    // Appends the value's bytes as they lie in memory, so the file has the machine's byte order.
    // Structures are written field by field and not through this in one piece, which keeps padding
    // out of the file.
    template <class T>
    void raw(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void u8(uint8_t v) { raw(v); }
    void u16(uint16_t v) { raw(v); }
    void u32(uint32_t v) { raw(v); }
    void i32(int32_t v) { raw(v); }
    void u64(uint64_t v) { raw(v); }
    void i64(int64_t v) { raw(v); }
    void f32(float v) { raw(v); }
    void f64(double v) { raw(v); }
    void vec3(const glm::vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    // The length goes first and no terminator follows: "Hit" takes 4 + 3 = 7 bytes.
    void str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

// Walks a byte range it does not own, so the buffer must outlive it. Each read compares its size
// with the bytes left before it moves p_, and throws Damaged when they do not suffice.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    template <class T>
    T raw() {
        if (static_cast<size_t>(end_ - p_) < sizeof(T)) truncated();
        T v;
        // Values follow strings of any length and may lie at any address, so they are copied out
        // and not read through a cast pointer.
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        return v;
    }
    uint8_t u8() { return raw<uint8_t>(); }
    uint16_t u16() { return raw<uint16_t>(); }
    uint32_t u32() { return raw<uint32_t>(); }
    int32_t i32() { return raw<int32_t>(); }
    uint64_t u64() { return raw<uint64_t>(); }
    int64_t i64() { return raw<int64_t>(); }
    float f32() { return raw<float>(); }
    double f64() { return raw<double>(); }
    bool flag() { return u8() != 0; }
    glm::vec3 vec3() {
        glm::vec3 v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }
    std::string str() {
        const uint32_t n = u32();
        if (static_cast<size_t>(end_ - p_) < n) truncated();
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }
    // A count of items of at least `itemBytes` each: never more than the bytes left hold.
    uint32_t count(size_t itemBytes) {
        const uint32_t n = u32();
        if (n > kMaxCount || n * itemBytes > static_cast<size_t>(end_ - p_))
            throw RunFileError(RunFileError::Kind::Damaged,
                               fmt::format("a list claims {} items, more than the file holds", n));
        return n;
    }
    bool atEnd() const { return p_ == end_; }

private:
    [[noreturn]] static void truncated() {
        throw RunFileError(RunFileError::Kind::Damaged, "the run ends in the middle of a value");
    }
    const uint8_t* p_;
    const uint8_t* end_;
};

void writeRule(Writer& w, const RunRule& r) {
    w.f64(r.seconds);
    w.str(r.sign);
    w.str(r.text);
    w.u8(r.followed ? 1 : 0);
    w.vec3(r.carPosition);
    w.f32(r.speedKmh);
    w.str(r.zone);
}

RunRule readRule(Reader& r) {
    RunRule rule;
    rule.seconds = r.f64();
    rule.sign = r.str();
    rule.text = r.str();
    rule.followed = r.flag();
    rule.carPosition = r.vec3();
    rule.speedKmh = r.f32();
    rule.zone = r.str();
    return rule;
}

// Lists are written as a count and then their items. The names of controls and elements go before
// the changes and taps, which refer to them by index, so that the reader can check each index as
// it meets it.
void writePayload(Writer& w, const RunRecord& run) {
    w.str(run.scene);
    w.i32(run.car);
    w.i32(run.graphics);
    w.u32(static_cast<uint32_t>(run.store.size()));
    for (const auto& [key, value] : run.store) {
        w.str(key);
        w.i32(value);
    }
    const Time& t = run.clock.time;
    w.i64(t.frameCount);
    w.f32(t.timeScale);
    w.f64(t.time);
    w.f64(t.unscaledTime);
    w.f64(t.fixedTime);
    w.i64(t.fixedStepCount);
    w.f32(t.fixedDeltaTime);
    w.f64(run.clock.physicsAccumulator);

    // The reader takes persistent apart from the other two, since version 1 files do not have it;
    // the order must stay persistent, controls, elements.
    for (const auto* list : {&run.persistent, &run.controls, &run.elements}) {
        w.u32(static_cast<uint32_t>(list->size()));
        for (const std::string& s : *list) w.str(s);
    }
    w.u32(static_cast<uint32_t>(run.frames.size()));
    for (const auto& f : run.frames) {
        w.u32(f.count);
        w.f32(f.step);
    }
    w.u32(run.ticks);
    w.u32(static_cast<uint32_t>(run.changes.size()));
    for (const auto& c : run.changes) {
        w.u32(c.tick);
        w.u16(c.control);
        // Bit 0 pressed, bit 1 by hand (runs from before the bit read as held by code).
        w.u8(static_cast<uint8_t>((c.pressed ? 1 : 0) | (c.byHand ? 2 : 0)));
        w.f32(c.value);
    }
    w.u32(static_cast<uint32_t>(run.taps.size()));
    for (const auto& tap : run.taps) {
        w.u32(tap.tick);
        w.u16(tap.element);
        w.u8(tap.kind);
        // Bit 0 before the tick's readings, then bit 1 between frames or bit 2
        // inside the frame (runs from before those bits read as between frames).
        w.u8(static_cast<uint8_t>(!tap.before ? 0 : tap.betweenFrames ? 3 : 5));
    }
    w.u32(static_cast<uint32_t>(run.moves.size()));
    for (const auto& m : run.moves) {
        w.u32(m.tick);
        w.f32(m.axes.x);
        w.f32(m.axes.y);
    }
    w.u32(static_cast<uint32_t>(run.checkpoints.size()));
    for (const auto& c : run.checkpoints) {
        w.u32(c.frame);
        w.vec3(c.position);
    }
    w.u32(static_cast<uint32_t>(run.track.size()));
    for (const auto& p : run.track) {
        w.f32(p.seconds);
        w.vec3(p.position);
        w.f32(p.rotation.w);
        w.f32(p.rotation.x);
        w.f32(p.rotation.y);
        w.f32(p.rotation.z);
    }

    const RunOutcome& o = run.outcome;
    w.u8(o.completed ? 1 : 0);
    w.u8(o.failed ? 1 : 0);
    w.i32(o.score);
    w.i32(o.hits);
    w.f64(o.finishSeconds);
    w.vec3(o.carPosition);
    w.u32(static_cast<uint32_t>(o.rules.size()));
    for (const RunRule& r : o.rules) writeRule(w, r);
}

// Fills a fresh record: the lists are appended to, not cleared first. Fields that came with
// version 2 stay empty for an older run. The number given to count() is the size in bytes of an
// item with its strings empty or, for fixed items, its full size, as in 4 + 2 + 1 + 4 = 11 for a
// control change.
void readPayload(Reader& r, RunRecord& run, uint32_t version) {
    run.scene = r.str();
    run.car = r.i32();
    run.graphics = r.i32();
    for (uint32_t n = r.count(8), i = 0; i < n; ++i) {
        // The key is read in a statement of its own because C++ does not fix the order in which a
        // call's arguments are evaluated, and the value must be read after it.
        std::string key = r.str();
        run.store.emplace_back(std::move(key), r.i32());
    }
    Time& t = run.clock.time;
    t.frameCount = r.i64();
    t.timeScale = r.f32();
    t.time = r.f64();
    t.unscaledTime = r.f64();
    t.fixedTime = r.f64();
    t.fixedStepCount = r.i64();
    t.fixedDeltaTime = r.f32();
    run.clock.physicsAccumulator = r.f64();

    if (version >= 2)
        for (uint32_t n = r.count(4), i = 0; i < n; ++i) run.persistent.push_back(r.str());
    for (auto* list : {&run.controls, &run.elements})
        for (uint32_t n = r.count(4), i = 0; i < n; ++i) list->push_back(r.str());
    for (uint32_t n = r.count(8), i = 0; i < n; ++i) {
        RunRecord::FrameRun f;
        f.count = r.u32();
        f.step = r.f32();
        run.frames.push_back(f);
    }
    run.ticks = r.u32();
    for (uint32_t n = r.count(11), i = 0; i < n; ++i) {
        RunRecord::Change c;
        c.tick = r.u32();
        c.control = r.u16();
        const uint8_t how = r.u8();
        c.pressed = (how & 1) != 0;
        c.byHand = (how & 2) != 0;
        c.value = r.f32();
        // Refused here so that whoever plays the run can index controls without a check; the same
        // goes for a tap's element below.
        if (c.control >= run.controls.size())
            throw RunFileError(RunFileError::Kind::Damaged,
                               fmt::format("a control change names control {} of {}", c.control,
                                           run.controls.size()));
        run.changes.push_back(c);
    }
    for (uint32_t n = r.count(8), i = 0; i < n; ++i) {
        RunRecord::Tap tap;
        tap.tick = r.u32();
        tap.element = r.u16();
        tap.kind = r.u8();
        const uint8_t when = r.u8();
        tap.before = (when & 1) != 0;
        // A stored 3 gives before and between frames, 5 gives before and inside the frame, and 0
        // gives neither. An old 1 has bit 2 unset and so reads as between frames.
        tap.betweenFrames = tap.before && (when & 4) == 0;
        if (tap.element >= run.elements.size() || tap.kind > 2)
            throw RunFileError(RunFileError::Kind::Damaged, "a tap names no known element or kind");
        run.taps.push_back(tap);
    }
    if (version >= 2)
        for (uint32_t n = r.count(12), i = 0; i < n; ++i) {
            RunRecord::Move m;
            m.tick = r.u32();
            m.axes.x = r.f32();
            m.axes.y = r.f32();
            if (!std::isfinite(m.axes.x) || !std::isfinite(m.axes.y))
                throw RunFileError(RunFileError::Kind::Damaged, "a pointer move is not a number");
            run.moves.push_back(m);
        }
    for (uint32_t n = r.count(16), i = 0; i < n; ++i) {
        RunRecord::Checkpoint c;
        c.frame = r.u32();
        c.position = r.vec3();
        run.checkpoints.push_back(c);
    }
    for (uint32_t n = r.count(32), i = 0; i < n; ++i) {
        RunRecord::Pose p;
        p.seconds = r.f32();
        p.position = r.vec3();
        p.rotation.w = r.f32();
        p.rotation.x = r.f32();
        p.rotation.y = r.f32();
        p.rotation.z = r.f32();
        run.track.push_back(p);
    }
    RunOutcome& o = run.outcome;
    o.completed = r.flag();
    o.failed = r.flag();
    o.score = r.i32();
    o.hits = r.i32();
    o.finishSeconds = r.f64();
    o.carPosition = r.vec3();
    for (uint32_t n = r.count(40), i = 0; i < n; ++i) o.rules.push_back(readRule(r));
    // Bytes left over mean the reader and the data disagree on the layout, even though the
    // checksum matched, so the values already read cannot be relied on.
    if (!r.atEnd())
        throw RunFileError(RunFileError::Kind::Damaged, "the run has bytes past its end");
}

}  // namespace

// A completed run with no rule results passes; one missed rule, one hit or an unfinished run does
// not.
bool RunOutcome::clean() const {
    if (hits > 0) return false;
    for (const RunRule& r : rules)
        if (!r.followed) return false;
    return completed;
}

// frames is run-length coded, each entry standing for count frames of the same step: counts of 3
// and 2 make 5 frames.
uint32_t RunRecord::frameCount() const {
    uint32_t n = 0;
    for (const FrameRun& f : frames) n += f.count;
    return n;
}

// Needs the track in rising order of time. Times outside it hold the first or last pose, and those
// poses keep their own seconds, not the time asked for; an empty track gives nothing.
std::optional<RunRecord::Pose> RunRecord::poseAt(float seconds) const {
    if (track.empty()) return std::nullopt;
    if (seconds <= track.front().seconds) return track.front();
    if (seconds >= track.back().seconds) return track.back();
    // Finds the first pose later than the time asked for. The two early returns above ensure that
    // there is one and that it has a pose before it. Between poses at 1.0 s and 1.5 s, a time of
    // 1.25 s gives k = 0.25 / 0.5 = 0.5, halfway.
    auto after = std::upper_bound(track.begin(), track.end(), seconds,
                                  [](float s, const Pose& p) { return s < p.seconds; });
    const Pose& b = *after;
    const Pose& a = *(after - 1);
    const float span = b.seconds - a.seconds;
    const float k = span > 0.0f ? (seconds - a.seconds) / span : 0.0f;
    Pose p;
    p.seconds = seconds;
    p.position = glm::mix(a.position, b.position, k);
    p.rotation = glm::slerp(a.rotation, b.rotation, k);
    return p;
}

// The common CRC-32, as zip files use, worked a byte at a time from a table that is built on the
// first call. No bytes at all give 0, since the start value and the final flip cancel out.
// Changing any constant here makes the runs already saved fail their check.
uint32_t crc32(const uint8_t* data, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> encodeRun(const RunRecord& run) {
    // The payload is built first because the header in front of it needs its size and checksum.
    Writer payload;
    writePayload(payload, run);
    Writer w;
    w.bytes.insert(w.bytes.end(), kMagic.begin(), kMagic.end());
    w.u32(RunRecord::kVersion);
    w.i32(run.level);
    w.i32(run.mode);
    w.u32(0);  // flags, none yet
    w.u64(run.handlingHash);
    w.u32(static_cast<uint32_t>(payload.bytes.size()));
    w.u32(crc32(payload.bytes.data(), payload.bytes.size()));
    w.bytes.insert(w.bytes.end(), payload.bytes.begin(), payload.bytes.end());
    // bytes is a member of a local, which C++ does not move from by itself on return; without the
    // move the whole run would be copied.
    return std::move(w.bytes);
}

// The order of the checks decides which kind is reported. The version is judged before the size
// and checksum, so a run from a newer format is named as such and not as damaged. Fewer than 8
// bytes count as Foreign, and a right magic with less than 40 bytes as Truncated.
RunRecord decodeRun(const std::vector<uint8_t>& bytes) {
    using Kind = RunFileError::Kind;
    if (bytes.empty()) throw RunFileError(Kind::Empty, "the file is empty");
    if (bytes.size() < kMagic.size() ||
        std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0)
        throw RunFileError(Kind::Foreign, "not a roadrules run (its first bytes are not a run's)");
    if (bytes.size() < kHeaderSize)
        throw RunFileError(Kind::Truncated,
                           fmt::format("the run is cut short: {} bytes, less than its header",
                                       bytes.size()));
    Reader h(bytes.data() + kMagic.size(), kHeaderSize - kMagic.size());
    RunRecord run;
    const uint32_t version = h.u32();
    if (version < RunRecord::kOldestVersion || version > RunRecord::kVersion)
        throw RunFileError(Kind::Version,
                           fmt::format("the run is of format version {}; this game reads versions "
                                       "{} to {}",
                                       version, RunRecord::kOldestVersion, RunRecord::kVersion));
    run.level = h.i32();
    run.mode = h.i32();
    (void)h.u32();
    run.handlingHash = h.u64();
    const uint32_t size = h.u32();
    const uint32_t crc = h.u32();
    if (size > kMaxPayload)
        throw RunFileError(Kind::Damaged, fmt::format("the header claims {} bytes of run", size));
    // The subtraction cannot wrap, as at least a whole header is known to be there. With a header
    // claiming 100 bytes, a 120-byte file holds 80 of them and is Truncated, while a 150-byte file
    // goes on 10 bytes too far and is Damaged.
    if (bytes.size() - kHeaderSize < size)
        throw RunFileError(Kind::Truncated,
                           fmt::format("the run is cut short: {} of its {} bytes are there",
                                       bytes.size() - kHeaderSize, size));
    if (bytes.size() - kHeaderSize > size)
        throw RunFileError(Kind::Damaged, "the file goes on past the run's end");
    const uint8_t* payload = bytes.data() + kHeaderSize;
    if (crc32(payload, size) != crc)
        throw RunFileError(Kind::Damaged, "the run is damaged (its checksum does not match)");
    Reader r(payload, size);
    readPayload(r, run, version);
    return run;
}

RunRecord readRunFile(const std::filesystem::path& file) {
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined gives false here and does not
    // throw a filesystem error, so the caller sees only RunFileError.
    if (!std::filesystem::is_regular_file(file, ec))
        throw RunFileError(RunFileError::Kind::Missing,
                           fmt::format("replay {}: no such file", file.string()));
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad())
        throw RunFileError(RunFileError::Kind::Missing,
                           fmt::format("replay {}: cannot be read", file.string()));
    try {
        return decodeRun(bytes);
    } catch (const RunFileError& e) {
        // decodeRun() knows no file name, so it is put in front here; the kind is passed on
        // unchanged for callers that act on it.
        throw RunFileError(e.kind(), fmt::format("replay {}: {}", file.string(), e.what()));
    }
}

// Both must match, as level numbers are counted within a mode: level 4 of mode 1 is not level 4 of
// mode 2. The text in what only opens the message.
void checkRunIsFor(const RunRecord& run, int32_t mode, int32_t level, const std::string& what) {
    if (run.mode != mode || run.level != level)
        throw RunFileError(RunFileError::Kind::OtherLevel,
                           fmt::format("{}: the run is of mode {} level {}, not mode {} level {}",
                                       what, run.mode, run.level, mode, level));
}

}  // namespace rr
