// Kept runs on disk: what goes in comes out, and every kind of bad file is
// refused with its own message.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "game/replay/RunFile.h"

namespace rr {
namespace {

namespace fs = std::filesystem;

// Encodes a sample run, decodes it and compares the two, then spoils the bytes in chosen ways and
// expects the matching refusal. The sample fills the record's lists so that the round trip has
// something to lose; tests change their own copy of it. Tests that patch bytes rely on a 40-byte
// header with the version at offset 8, the payload size at 32 and the payload checksum at 36. An
// edited payload needs a new checksum, or it is refused as damaged before the check under test is
// reached.
RunRecord sampleRun() {
    RunRecord run;
    run.scene = "GameScene";
    run.mode = 1;
    run.level = 3;
    run.car = 2;
    run.graphics = 3;
    // Both 32-bit halves are filled, so a hash cut to 32 bits on the way would show.
    run.handlingHash = 0x1234567890abcdefull;
    run.store = {{"Mode", 1}, {"CurrentLevel", 3}, {"TotalPoints", 1000}};
    run.clock.time.frameCount = 77;
    run.clock.time.time = 12.5;
    run.clock.physicsAccumulator = 0.0125;
    run.controls = {"GameScene|4/0#1|Gas", "GameScene|4/1#1|Brake"};
    run.elements = {"GameScene|4/7#2|SeatBelt"};
    // Frames are kept as a count and a step: 120 of 1/60 s and one of 0.021 s make 121 frames in
    // two entries.
    run.frames = {{120, 1.0f / 60.0f}, {1, 0.021f}};
    run.ticks = 400;
    // Only the last change sets the fifth value, byHand; the others leave it at its default, so
    // the round trip covers both.
    run.changes = {{0, 0, false, 0.0f}, {0, 1, false, 0.0f}, {30, 0, true, 0.75f},
                   {45, 1, true, 1.0f, true}};
    run.taps = {{12, 0, 0, true}};
    run.persistent = {"AdsCallerManager", "SpecialObjects", "MusicKeeper"};
    run.moves = {{40, {-1.25f, 0.0f}}, {41, {0.5f, 0.125f}}};
    run.checkpoints = {{60, {1.0f, 0.5f, -3.0f}}, {120, {4.0f, 0.5f, -9.0f}}};
    // The poses lie 0.1 s apart, with a move of (1, 0, 2) and a turn of 0.2 radians, which gives
    // round numbers halfway.
    run.track = {{0.0f, {0, 0, 0}, glm::quat(1, 0, 0, 0)},
                 {0.1f, {1, 0, 2}, glm::angleAxis(0.2f, glm::vec3(0, 1, 0))}};
    run.outcome.completed = true;
    run.outcome.score = 40;
    run.outcome.finishSeconds = 2.0166;
    run.outcome.carPosition = {4.0f, 0.5f, -9.5f};
    run.outcome.rules = {{0.5, "signs/belt", "Seat Belt is Fasten", true, {}, 0.0f, ""},
                         {1.5, "signs/stop", "Stop Sign not Followed", false, {3, 0, -7}, 21.0f,
                          "Level3/Zones/Stop"}};
    return run;
}

TEST(RunFile, WhatIsWrittenReadsBackTheSame) {
    RunRecord run = sampleRun();
    // Before the tick's readings inside the frame, between frames, in the phase.
    run.taps = {{12, 0, 0, true}, {13, 0, 1, true, true}, {13, 0, 2, false}};
    const RunRecord back = decodeRun(encodeRun(run));
    EXPECT_EQ(back.scene, run.scene);
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.mode, 1);
    EXPECT_EQ(back.handlingHash, run.handlingHash);
    EXPECT_EQ(back.store, run.store);
    EXPECT_EQ(back.clock.time.frameCount, 77);
    EXPECT_EQ(back.clock.physicsAccumulator, 0.0125);
    EXPECT_EQ(back.controls, run.controls);
    EXPECT_EQ(back.elements, run.elements);
    // Sizes are asserted before elements are indexed, so a short list ends the test instead of
    // being read past its end.
    ASSERT_EQ(back.frames.size(), 2u);
    EXPECT_EQ(back.frameCount(), 121u);
    // Compared exactly, not nearly: the file must give back the same bits.
    EXPECT_EQ(back.frames[1].step, 0.021f);
    ASSERT_EQ(back.changes.size(), 4u);
    EXPECT_EQ(back.changes[2].value, 0.75f);
    // Held by code and pressed by a key read back apart: the car eases only the key.
    EXPECT_TRUE(back.changes[2].pressed);
    EXPECT_FALSE(back.changes[2].byHand);
    EXPECT_TRUE(back.changes[3].pressed);
    EXPECT_TRUE(back.changes[3].byHand);
    ASSERT_EQ(back.taps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.taps[i].before, run.taps[i].before) << i;
        EXPECT_EQ(back.taps[i].betweenFrames, run.taps[i].betweenFrames) << i;
    }
    EXPECT_EQ(back.persistent, run.persistent);
    ASSERT_EQ(back.moves.size(), 2u);
    EXPECT_EQ(back.moves[1].tick, 41u);
    EXPECT_EQ(back.moves[0].axes, run.moves[0].axes);
    EXPECT_EQ(back.moves[1].axes, run.moves[1].axes);
    EXPECT_EQ(back.checkpoints[1].position, run.checkpoints[1].position);
    ASSERT_EQ(back.track.size(), 2u);
    EXPECT_EQ(back.track[1].rotation, run.track[1].rotation);
    EXPECT_EQ(back.outcome, run.outcome);
    EXPECT_FALSE(back.outcome.clean()) << "a rule not followed";
}

// The ghost drives between the poses kept, and stands at either end outside them.
TEST(RunFile, TheTrackIsReadBetweenItsPoses) {
    const RunRecord run = sampleRun();
    // 0.05 s is halfway between the poses at 0 and 0.1 s, so x is 0.5, z is 1 and the turn is 0.1
    // radians.
    const auto half = run.poseAt(0.05f);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->position.x, 0.5f, 1e-5f);
    EXPECT_NEAR(half->position.z, 1.0f, 1e-5f);
    EXPECT_NEAR(glm::angle(half->rotation), 0.1f, 1e-4f);
    EXPECT_EQ(run.poseAt(-1.0f)->position, run.track.front().position);
    EXPECT_EQ(run.poseAt(9.0f)->position, run.track.back().position);
    // With no track there is no pose to hold, so the result is empty.
    EXPECT_FALSE(RunRecord{}.poseAt(1.0f));
}

// Runs kept before the pointer's moves and the kept objects were recorded
// (version 1) still read, with neither.
TEST(RunFile, AVersionOneRunStillReads) {
    RunRecord run = sampleRun();
    // An empty list is only its 4-byte count, so with these cleared the places to cut can be
    // worked out from sizes alone.
    run.persistent.clear();
    run.moves.clear();
    run.checkpoints.clear();
    run.track.clear();
    run.outcome.rules.clear();
    std::vector<uint8_t> bytes = encodeRun(run);
    // Version 1 lacks the two (empty) lists: the kept objects' count after
    // the clock, the moves' count after the taps.
    size_t kept = 40 + 4 + run.scene.size() + 3 * 4;
    // Each store entry is a key length, the key and a 4-byte value. For the sample: 65 bytes up to
    // the store, 12 + 20 + 19 for its three entries and 56 for the clock put the kept objects'
    // count at offset 172.
    for (const auto& [key, value] : run.store) kept += 4 + key.size() + 4;
    kept += 56;  // the clock
    const size_t outcome = 1 + 1 + 4 + 4 + 8 + 12 + 4;
    // Counted back from the end: 34 bytes of outcome with no rules, then the 4-byte counts of the
    // track, the checkpoints and the moves themselves.
    const size_t moves = bytes.size() - outcome - 4 - 4 - 4;  // before checkpoints and track
    // The later place is cut first, so the earlier offset is still right when its turn comes.
    for (size_t at : {moves, kept}) {
        uint32_t count = 1;
        std::memcpy(&count, bytes.data() + at, 4);
        // Stops the test if the layout has changed and the offset no longer falls on a zero count.
        ASSERT_EQ(count, 0u) << "no empty list at " << at;
        bytes.erase(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
    }
    // The payload is now 8 bytes shorter, so its size and checksum are written again along with
    // the version.
    const uint32_t version = 1, size = static_cast<uint32_t>(bytes.size() - 40);
    const uint32_t crc = crc32(bytes.data() + 40, size);
    std::memcpy(bytes.data() + 8, &version, 4);
    std::memcpy(bytes.data() + 32, &size, 4);
    std::memcpy(bytes.data() + 36, &crc, 4);
    const RunRecord back = decodeRun(bytes);
    EXPECT_EQ(back.controls, run.controls);
    EXPECT_EQ(back.taps.size(), 1u);
    EXPECT_TRUE(back.persistent.empty());
    EXPECT_TRUE(back.moves.empty());
    // The outcome comes last, so reading it whole shows that the reader did not slip where the
    // lists are absent.
    EXPECT_EQ(back.outcome, run.outcome);
}

// One way to spoil a good file and the refusal it must bring. The message is a piece that the
// error text must contain, not the whole text.
struct BadFile {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    RunFileError::Kind kind;
    const char* message;
};

TEST(RunFile, BadFilesAreRefusedEachWithItsOwnMessage) {
    const std::vector<uint8_t> good = encodeRun(sampleRun());
    // The version cases change only byte 8. The checksum covers the payload alone and stays right,
    // so the version itself is what gets refused.
    const std::vector<BadFile> cases = {
        {"empty", [](auto& b) { b.clear(); }, RunFileError::Kind::Empty, "the file is empty"},
        {"foreign",
         [](auto& b) {
             // At 13 bytes this is shorter than the header, yet it must count as foreign and not
             // as cut short, so the file's identity has to be judged before its length.
             const std::string text = "{\"steps\": []}";
             b.assign(text.begin(), text.end());
         },
         RunFileError::Kind::Foreign, "not a roadrules run"},
        {"header cut", [](auto& b) { b.resize(20); }, RunFileError::Kind::Truncated,
         "less than its header"},
        {"payload cut", [](auto& b) { b.resize(b.size() - 9); }, RunFileError::Kind::Truncated,
         "cut short"},
        {"a byte flipped", [](auto& b) { b[b.size() / 2] ^= 0x40; }, RunFileError::Kind::Damaged,
         "checksum"},
        {"bytes added", [](auto& b) { b.push_back(0); }, RunFileError::Kind::Damaged,
         "past the run's end"},
        {"newer version", [](auto& b) { b[8] = 9; }, RunFileError::Kind::Version,
         "format version 9"},
        {"version 0", [](auto& b) { b[8] = 0; }, RunFileError::Kind::Version,
         "format version 0"},
    };
    for (const BadFile& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        // Caught by hand instead of with EXPECT_THROW, so that both the kind and the text can be
        // checked.
        try {
            decodeRun(bytes);
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const RunFileError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(RunFile, ARunOfAnotherLevelIsRefusedAndAFileNamesItself) {
    const RunRecord run = sampleRun();
    EXPECT_NO_THROW(checkRunIsFor(run, 1, 3, "ghost"));
    try {
        checkRunIsFor(run, 1, 4, "ghost");
        ADD_FAILURE() << "another level's run was taken";
    } catch (const RunFileError& e) {
        EXPECT_EQ(e.kind(), RunFileError::Kind::OtherLevel);
        EXPECT_STREQ(e.what(), "ghost: the run is of mode 1 level 3, not mode 1 level 4");
    }

    const fs::path dir = fs::path(::testing::TempDir()) / "rr_runfile_names";
    fs::create_directories(dir);
    const fs::path empty = dir / "empty.rrrun";
    // Creates a file of zero bytes.
    std::ofstream(empty).close();
    try {
        readRunFile(empty);
        ADD_FAILURE();
    } catch (const RunFileError& e) {
        // The whole text is compared, since the path in front is what tells the user which file is
        // bad.
        EXPECT_EQ(std::string(e.what()), "replay " + empty.string() + ": the file is empty");
    }
    // A file that does not exist is reported with the same exception type as a bad one.
    EXPECT_THROW(readRunFile(dir / "none.rrrun"), RunFileError);
    fs::remove_all(dir);
}

// A count field spoiled to claim far more items than the file holds must be
// refused before anything is allocated for them.
TEST(RunFile, AListLongerThanTheFileIsRefused) {
    RunRecord run = sampleRun();
    std::vector<uint8_t> bytes = encodeRun(run);
    // The scene name's length is the payload's first field (after the 40-byte header).
    bytes[40] = 0xff;
    // Read low byte first, the four bytes make 0x7fffffff, a name of 2147483647 bytes.
    bytes[41] = 0xff;
    bytes[42] = 0xff;
    bytes[43] = 0x7f;
    // Keep the checksum right so the size check itself is what refuses it.
    const uint32_t crc = crc32(bytes.data() + 40, bytes.size() - 40);
    std::memcpy(bytes.data() + 36, &crc, 4);
    try {
        decodeRun(bytes);
        ADD_FAILURE();
    } catch (const RunFileError& e) {
        // Another exception, such as a failed allocation, would not be caught here and would fail
        // the test.
        EXPECT_EQ(e.kind(), RunFileError::Kind::Damaged) << e.what();
    }
}

}  // namespace
}  // namespace rr
