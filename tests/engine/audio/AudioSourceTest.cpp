// Audio sources advancing headless: play, stop, pause, the end of a clip in
// real time, looping, playOnAwake, volume, and what the AudioSystem lists.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Assets.h"
#include "tests/engine/render/AssetTestSupport.h"

namespace rr::test {
namespace {

using testing::HasSubstr;

constexpr double kFrame = 1.0f / 60.0f;  // the step World::frame() takes by default

// Sources run here without any sound device: the test steps the world, and the playback position
// follows from the frames alone. A small generated WAV file gives the clips a known length.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs again for every test on the one global registry, so registering the same types
        // repeatedly has to be harmless.
        registerAudioTypes(TypeRegistry::global());
        content.write("sounds/half.wav", TempContent::wav(8000, 1, 8, 4000));  // 0.5 s
        world.provide<Assets>(&assets);
        world.addSystem(&audio);
        world.createScene("Test");
        // Taken last, so that nothing logged during the setup can satisfy logged().
        logMark = Log::get().sequence();
    }

    // A source on its own object; playOnAwake off unless asked, so tests say when it plays.
    AudioSource& source(const std::string& name, const std::string& clip = "half",
                        bool playOnAwake = false, bool active = true) {
        SceneObject& o = world.createObject(name);
        // The object is inactive while the component is added and filled in. Otherwise the source
        // could be enabled before its clip and playOnAwake are set.
        o.setActive(false);
        AudioSource& s = o.addComponent<AudioSource>();
        s.clip = {clip};
        s.playOnAwake = playOnAwake;
        // With playOnAwake set, this is the call that starts the clip.
        o.setActive(active);
        return s;
    }
    // Both texts must be in the same line; with one argument only that one is looked for.
    bool logged(const std::string& a, const std::string& b = "") const {
        for (const LogLine& l : Log::get().linesSince(logMark))
            if (l.text.find(a) != std::string::npos && l.text.find(b) != std::string::npos)
                return true;
        return false;
    }

    // The order matters: assets is built from content's root, and world, declared after the
    // services it points to, is destroyed before them.
    TempContent content;
    Assets assets{content.root()};
    AudioSystem audio;
    World world;
    uint64_t logMark = 0;
};

TEST_F(AudioTest, PlayStopAndPauseMoveThePlaybackPosition) {
    AudioSource& s = source("Horn");
    EXPECT_FALSE(s.isPlaying());
    s.play();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_DOUBLE_EQ(s.clipLength(), 0.5);
    world.frames(10);
    EXPECT_NEAR(s.playbackPosition(), 10 * kFrame, 1e-6);

    s.pause();
    // 1.67 s, over three times the clip's length, so a pause that let time run on would have ended
    // it.
    world.frames(100);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(s.isPaused());
    EXPECT_NEAR(s.playbackPosition(), 10 * kFrame, 1e-6);
    s.unPause();
    world.frames(5);
    EXPECT_TRUE(s.isPlaying());
    // Ten frames before the pause and five after it; the hundred in between leave no trace.
    EXPECT_NEAR(s.playbackPosition(), 15 * kFrame, 1e-6);

    // Unlike a pause, stopping goes back to 0 and also clears the paused state, which is why
    // unPause() has nothing to resume.
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_FALSE(s.isPaused());
    EXPECT_EQ(s.playbackPosition(), 0.0);
    s.unPause();  // nothing to go on with
    EXPECT_FALSE(s.isPlaying());

    s.play();
    world.frames(5);
    s.play();  // playing again starts over
    EXPECT_EQ(s.playbackPosition(), 0.0);
}

TEST_F(AudioTest, AClipEndsAfterItsLengthInRealTimeWhateverTheTimeScale) {
    struct Case {
        float timeScale;
        float pitch;
        int framesToEnd;  // a 0.5 s clip at 60 frames a second
    };
    // Pitch divides the duration: at 2 the clip lasts 0.25 s or 15 frames, at 0.5 a full second or
    // 60. The time scale changes nothing, not even at 0, where game time stands still.
    const Case cases[] = {{1, 1, 30}, {0, 1, 30}, {0.05f, 1, 30},
                          {2, 1, 30}, {1, 2, 15}, {1, 0.5f, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time scale " << c.timeScale << ", pitch " << c.pitch);
        world.setTimeScale(c.timeScale);
        AudioSource& s = source("Once");
        s.setPitch(c.pitch);
        s.play();
        // Checking the frame before the end and the end itself pins it to exactly one frame.
        world.frames(c.framesToEnd - 1);
        EXPECT_TRUE(s.isPlaying());
        world.frame();
        EXPECT_FALSE(s.isPlaying());
        // A clip that ran out leaves the position at its length, whereas stop() sets it to 0.
        EXPECT_DOUBLE_EQ(s.playbackPosition(), 0.5);
        world.destroy(&s.object());
    }
}

TEST_F(AudioTest, ALoopingClipPlaysOnAndWrapsAround) {
    AudioSource& s = source("Music");
    s.setLoop(true);
    s.play();
    // 0.75 s: one full round of 0.5 s and 0.25 s into the next.
    world.frames(45);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.playbackPosition(), 45 * kFrame - 0.5, 1e-6);
    world.frames(600);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_LT(s.playbackPosition(), 0.5);

    // Switching the loop off lets the current round finish, then it stops.
    world.frames(3);  // 648 frames: 10.8 s, 0.3 s into the current round
    // The 10.8 s played so far must not be taken for the end of a 0.5 s clip. With 0.3 s of the
    // round gone, 0.2 s or 12 frames remain: still playing after 11, over after 12.
    s.setLoop(false);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.playbackPosition(), 0.3, 1e-4);
    world.frames(11);
    EXPECT_TRUE(s.isPlaying());
    world.frames(1);
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, PitchChangesMidwayKeepTheTimeAlreadyPlayed) {
    AudioSource& s = source("Engine");
    s.play();
    world.frames(12);  // 0.2 s at pitch 1
    // Six frames remain at the new pitch. Applied to the time already played as well, it would
    // give 0.2 * 3 = 0.6 s, past the end, and the clip would stop too early.
    s.setPitch(3);     // the remaining 0.3 s of clip take 0.1 s
    world.frames(5);
    EXPECT_TRUE(s.isPlaying());
    world.frames(1);
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, PlayOnAwakeStartsOnEnableAndDisablingStops) {
    AudioSource& awake = source("Awake", "half", true, false);
    AudioSource& quiet = source("Quiet", "half", false, false);
    EXPECT_FALSE(awake.isPlaying());

    awake.object().setActive(true);
    quiet.object().setActive(true);
    // No frame has run yet: activating the object starts the source by itself.
    EXPECT_TRUE(awake.isPlaying());
    EXPECT_FALSE(quiet.isPlaying());

    // Moves the position away from 0, so that the restart below can be told from a resume.
    world.frames(10);
    awake.setEnabled(false);
    EXPECT_FALSE(awake.isPlaying());
    awake.setEnabled(true);  // again from the start
    EXPECT_TRUE(awake.isPlaying());
    EXPECT_EQ(awake.playbackPosition(), 0.0);

    awake.object().setActive(false);
    EXPECT_FALSE(awake.isPlaying());
}

TEST_F(AudioTest, VolumeAndPitchAreClampedHoweverTheyAreSet) {
    struct Case {
        float given, volume, pitch;
    };
    // The given number goes to both setters, which differ in range: volume is kept within 0 to 1,
    // pitch within 0 to 3. So 7 becomes 1 and 3. NaN can't be clamped by comparing and becomes
    // silence for volume and normal speed for pitch.
    const Case cases[] = {{-1, 0, 0}, {0.3f, 0.3f, 0.3f}, {2, 1, 2}, {7, 1, 3}, {NAN, 0, 1}};
    AudioSource& s = source("Knob");
    const TypeInfo& type = *TypeRegistry::global().find("AudioSource");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        s.setVolume(c.given);
        s.setPitch(c.given);
        EXPECT_FLOAT_EQ(s.volume(), c.volume);
        EXPECT_FLOAT_EQ(s.pitch(), c.pitch);
        // Scene files and scripts go through the registry: the same rule.
        s.setVolume(0.5f);
        // The volume was just put to 0.5, a value no case expects, so the result must come from
        // this call and not from the setter above.
        type.set(s, "volume", c.given);
        EXPECT_FLOAT_EQ(type.get(s, "volume").as<float>(), c.volume);
    }
}

TEST_F(AudioTest, ScriptsPlayAndStopThroughOperationsAndTheIsPlayingField) {
    AudioSource& s = source("Button");
    const TypeInfo& type = *TypeRegistry::global().find("AudioSource");
    type.call(s, "Play");
    EXPECT_TRUE(type.get(s, "isPlaying").as<bool>());
    type.call(s, "Stop");
    EXPECT_FALSE(s.isPlaying());

    // Writing the field acts like a command: true starts the source and false stops it.
    type.set(s, "isPlaying", true);
    EXPECT_TRUE(s.isPlaying());
    world.frames(10);
    // Differs from play(), which would start over. A script may write true in every frame without
    // holding the clip at its beginning.
    type.set(s, "isPlaying", true);  // already playing: not restarted
    EXPECT_NEAR(s.playbackPosition(), 10 * kFrame, 1e-6);
    type.set(s, "isPlaying", false);
    EXPECT_FALSE(s.isPlaying());

    // A copy of a playing source starts stopped; it has the clip to play.
    s.play();
    // The clip is copied but the playback state is not. playOnAwake is off in the original, so the
    // copy doesn't start itself either.
    AudioSource& copy = *world.instantiate(s.object()).getComponent<AudioSource>();
    EXPECT_FALSE(copy.isPlaying());
    EXPECT_EQ(copy.clip.path, "half");
    copy.play();
    EXPECT_TRUE(copy.isPlaying());
}

TEST_F(AudioTest, TheSystemListsWhatPlaysForTheSoundOutput) {
    AudioSource& music = source("Music");
    AudioSource& horn = source("Horn");
    AudioSource& gone = source("Gone");
    AudioSource& paused = source("Paused");
    music.setLoop(true);
    music.setVolume(0.55f);
    horn.mute = true;
    for (AudioSource* s : {&music, &horn, &gone, &paused}) s->play();
    // Pausing takes the source out of the list, but the system still has to know it, as the end of
    // the test shows.
    paused.pause();
    world.frames(6);
    world.destroy(&gone.object());
    // The seventh frame, hence the position of 7 * kFrame below. The destroyed source must be gone
    // from the list by now.
    world.frame();

    const std::vector<PlayingSound> playing = audio.playing();
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_EQ(playing[0].source.get(), &music);
    EXPECT_EQ(playing[0].clip.path, "half");
    EXPECT_FLOAT_EQ(playing[0].volume, 0.55f);
    EXPECT_TRUE(playing[0].loop);
    EXPECT_NEAR(playing[0].position, 7 * kFrame, 1e-6);
    EXPECT_DOUBLE_EQ(playing[0].length, 0.5);
    EXPECT_EQ(playing[1].source.get(), &horn);
    EXPECT_EQ(playing[1].volume, 0.0f);  // muted: still playing, silently

    // 37 frames in all, and the horn's half second is over after 30.
    world.frames(30);  // the horn's clip is over; the music loops on
    ASSERT_EQ(audio.playing().size(), 1u);
    EXPECT_EQ(audio.playing()[0].source.get(), &music);
    paused.unPause();
    // No frame has run since unPause(): the list shows the source's present state.
    EXPECT_EQ(audio.playing().size(), 2u);  // a paused source stays known
}

TEST_F(AudioTest, TheListenerIsTheFirstLiveOne) {
    EXPECT_EQ(AudioSystem::listener(world), nullptr);
    SceneObject& off = world.createObject("Off");
    // Created first but disabled, so it has to be passed over in favour of the camera's.
    off.addComponent<AudioListener>().setEnabled(false);
    SceneObject& cam = world.createObject("Camera");
    auto& ears = cam.addComponent<AudioListener>();
    EXPECT_EQ(AudioSystem::listener(world), &ears);
}

TEST_F(AudioTest, SourcesThatCannotPlaySayWhyAndStayStopped) {
    AudioSource& missing = source("Siren", "alarm/siren");
    // A clip name may contain folders. The message must give the full file path, so that whoever
    // reads it knows where the sound was expected.
    missing.play();
    EXPECT_FALSE(missing.isPlaying());
    EXPECT_TRUE(logged("AudioSource on 'Siren': not played: clip 'alarm/siren'",
                       (content.root() / "sounds/alarm/siren.wav").string()));

    AudioSource& off = source("Off");
    off.setEnabled(false);
    off.play();
    EXPECT_FALSE(off.isPlaying());
    EXPECT_TRUE(logged("AudioSource on 'Off': not played, the source is disabled"));

    AudioSource& empty = source("Empty", "");
    empty.play();
    EXPECT_FALSE(empty.isPlaying());
    EXPECT_TRUE(logged("AudioSource on 'Empty': not played, it has no clip"));
    empty.playOnAwake = true;
    // The mark moves past the explicit play() above, whose complaint would otherwise be found by
    // the check that nothing is logged.
    logMark = Log::get().sequence();
    empty.setEnabled(false);
    empty.setEnabled(true);  // playOnAwake without a clip is quietly nothing
    EXPECT_FALSE(logged("AudioSource on 'Empty'"));
}

TEST_F(AudioTest, WithoutAssetsAClipPlaysUntilStopped) {
    // This world has neither Assets nor an AudioSystem. The length can't be found out, which
    // clipLength() shows by a negative number, and without a length there is no end to reach: 120
    // frames are 2 s, four times the real clip.
    World bare;
    bare.createScene("Bare");
    SceneObject& o = bare.createObject("Radio");
    auto& s = o.addComponent<AudioSource>();
    s.clip = {"half"};
    s.play();
    bare.frames(120);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_LT(s.clipLength(), 0);
    EXPECT_TRUE(logged("no Assets service"));
}

}  // namespace
}  // namespace rr::test
