#pragma once

// A kept run: everything needed to play a level run again step for step, and
// what the run ended with to check the replay against.
//
// A run is its inputs, not its frames: the saved-game values the level read
// at its start, the clock as the level's first frame found it, each frame's
// real step (run-length coded), every change of a press-state control's
// reading at the moments the frame samples them, and every click, press and
// release of a UI element. Those moments ("ticks") are the start of each
// physics step and the start of the update phase, in frame order; a replay
// feeds the same readings and taps at the same ticks. Once a second the car's
// position is kept as a checkpoint, so a replay that drifts is caught at the
// second it leaves the recorded path.
//
// The file (docs/replays.md): a 40-byte header (magic, version, level, mode, the hash of
// the car's handling, payload size, payload CRC-32), then the
// payload. Every read checks sizes before it reads; anything wrong is a
// RunFileError whose kind says what.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/World.h"

namespace rr {

class RunFileError : public std::runtime_error {
public:
    enum class Kind { Missing, Empty, Foreign, Version, Truncated, Damaged, OtherLevel };
    RunFileError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One rule result as the level showed it.
struct RunRule {
    double seconds = 0.0;   // run time when it showed
    std::string sign;       // the sign's sprite
    std::string text;       // "Stop Sign Followed", ...
    bool followed = false;  // tick (true) or cross
    glm::vec3 carPosition{0.0f};
    float speedKmh = 0.0f;
    std::string zone;  // path of the rule zone that judged it, when the car was in one

    bool operator==(const RunRule&) const = default;
};

// How the run ended.
struct RunOutcome {
    bool completed = false;
    bool failed = false;
    int32_t score = 0;
    int32_t hits = 0;             // parking: chances lost
    double finishSeconds = 0.0;   // run time at the end
    glm::vec3 carPosition{0.0f};  // where the car stood at the end
    std::vector<RunRule> rules;

    // No rule charged (driving) and no hit (parking).
    bool clean() const;
    bool operator==(const RunOutcome&) const = default;
};

struct RunRecord {
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOldestVersion = 1;  // version 1: no persistent objects, no moves

    // ---- what the run is ----
    std::string scene;  // "GameScene" or "ParkingScene"
    int32_t mode = 0;   // 1 driving, 2 parking, 3 steering
    int32_t level = 0;
    int32_t car = 0;
    int32_t graphics = 0;
    uint64_t handlingHash = 0;  // the player's car's tuning, as the run read it
    std::vector<std::pair<std::string, int32_t>> store;  // the saved game at the start
    World::ClockState clock;                             // as the level's first frame found it
    // Names of the objects kept across scenes (what the start-up made: the ad
    // manager with its overlay, the music), in their order; the replay makes
    // them the same way, so the run's taps on them land.
    std::vector<std::string> persistent;

    // ---- inputs ----
    struct FrameRun {  // `count` frames of the same real step
        uint32_t count = 0;
        float step = 0.0f;
    };
    struct Change {  // a control reads anew from this tick on
        uint32_t tick = 0;
        uint16_t control = 0;
        bool pressed = false;
        float value = 0.0f;
        bool byHand = false;  // by a key or a finger, which the car eases in
    };
    struct Tap {
        uint32_t tick = 0;
        uint16_t element = 0;
        uint8_t kind = 0;     // UiTap
        bool before = false;  // came before the tick's readings
        // Came between frames (a window's or a script's input), so before the
        // next frame read its clock: a pause tapped there stops that frame.
        bool betweenFrames = false;
    };
    // The pointer moved: from this tick to the frame's end "Mouse X" and
    // "Mouse Y" read these (a turntable turns by them).
    struct Move {
        uint32_t tick = 0;
        glm::vec2 axes{0.0f};
    };
    struct Checkpoint {
        uint32_t frame = 0;  // frames since the start, the first being 1
        glm::vec3 position{0.0f};
    };
    // The car's pose ten times a second, for the ghost that drives the run
    // beside a later one (run time, position, rotation).
    struct Pose {
        float seconds = 0.0f;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    static constexpr float kPoseInterval = 0.1f;
    std::vector<std::string> controls;  // paths of the press-state controls
    std::vector<std::string> elements;  // paths of the UI elements tapped
    std::vector<FrameRun> frames;
    std::vector<Change> changes;
    std::vector<Tap> taps;
    std::vector<Move> moves;
    std::vector<Checkpoint> checkpoints;
    std::vector<Pose> track;
    uint32_t ticks = 0;

    RunOutcome outcome;

    uint32_t frameCount() const;
    // The car's pose at a run time, between the two track poses around it
    // (the first and last pose outside the track); none without a track.
    std::optional<Pose> poseAt(float seconds) const;
};

// Bytes of a run, and back. decode throws RunFileError.
std::vector<uint8_t> encodeRun(const RunRecord& run);
RunRecord decodeRun(const std::vector<uint8_t>& bytes);

// The file's bytes; throws RunFileError naming the file.
RunRecord readRunFile(const std::filesystem::path& file);
// Refuses a run of another level or mode than the one asked for.
void checkRunIsFor(const RunRecord& run, int32_t mode, int32_t level, const std::string& what);

uint32_t crc32(const uint8_t* data, size_t size);

}  // namespace rr
