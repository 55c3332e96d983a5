// The sound output on SDL's dummy driver: what plays gets a mixer channel at
// its volume, stopping frees it, pausing pauses it, and a machine with no
// sound device falls back to silence.

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <set>
#include <thread>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/AudioTypes.h"
#include "engine/audio/SoundOutput.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Assets.h"
#include "tests/engine/render/AssetTestSupport.h"
#include "tests/support/LogWatch.h"

namespace rr::test {
namespace {

// Drives a SoundOutput against the real mixer library and then asks SDL_mixer itself about
// channels and volumes, so the checks don't depend on the output's own account alone.
class SoundOutputTest : public ::testing::Test, public LogWatch {
protected:
    SoundOutputTest() {
        // Whatever an earlier test chose, start from the environment again.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        registerAudioTypes(TypeRegistry::global());
        // Length is samples over rate: 400 / 8000 is 0.05 s, short enough to wait for, and 8000 /
        // 8000 is a full second, long enough to last through the tests that step a few frames.
        content.write("sounds/tick.wav", TempContent::wav(8000, 1, 16, 400));     // 0.05 s
        content.write("sounds/engine.wav", TempContent::wav(8000, 1, 16, 8000));  // 1 s
        world.provide<Assets>(&assets);
        world.addSystem(&audio);
        world.createScene("Test");
    }
    ~SoundOutputTest() override { world.removeSystem(&audio); }

    AudioSource& source(const std::string& name, const std::string& clip = "engine") {
        SceneObject& o = world.createObject(name);
        // Inactive until the clip and playOnAwake are set, so the source isn't enabled half
        // configured.
        o.setActive(false);
        AudioSource& s = o.addComponent<AudioSource>();
        s.clip = {clip};
        s.playOnAwake = false;
        o.setActive(true);
        return s;
    }
    // The world goes first, so that update() hands the mixer the state of this frame and not of
    // the one before.
    void frame(SoundOutput& out) {
        world.frame();
        out.update();
    }

    TempContent content;
    Assets assets{content.root()};
    AudioSystem audio;
    World world;
};

TEST_F(SoundOutputTest, APlayingSourceGetsItsOwnChannelAtItsVolumeUntilItStops) {
    SoundOutput out(audio, assets);
    EXPECT_TRUE(out.silent());
    AudioSource& engine = source("Engine");
    AudioSource& horn = source("Horn");
    engine.setVolume(0.5f);
    engine.play();
    horn.play();
    // play() alone reserves no channel; that happens in the update at the end of this frame.
    frame(out);

    const int ch = out.channelOf(engine);
    ASSERT_GE(ch, 0);
    EXPECT_NE(out.channelOf(horn), ch);
    EXPECT_TRUE(Mix_Playing(ch));
    // A volume of -1 asks for the channel's volume without changing it.
    EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 2);
    EXPECT_EQ(Mix_Volume(out.channelOf(horn), -1), MIX_MAX_VOLUME);
    EXPECT_EQ(out.loadedClips(), 1) << "one clip file, loaded once";

    engine.setVolume(0.25f);
    frame(out);
    EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 4);
    engine.mute = true;
    frame(out);
    EXPECT_EQ(Mix_Volume(ch, -1), 0);
    EXPECT_TRUE(Mix_Playing(ch)) << "muted plays on, silently";

    engine.stop();
    // The mixer learns of the stop in this update. The number in ch was kept from before, because
    // channelOf() no longer gives it.
    frame(out);
    EXPECT_EQ(out.channelOf(engine), -1);
    EXPECT_FALSE(Mix_Playing(ch));
    EXPECT_EQ(out.channelsInUse(), 1);

    // Read before the object is destroyed, as the horn can't be used for a lookup afterwards.
    const int hornChannel = out.channelOf(horn);
    world.destroy(&horn.object());
    frame(out);
    EXPECT_FALSE(Mix_Playing(hornChannel));
    EXPECT_EQ(out.channelsInUse(), 0);
}

TEST_F(SoundOutputTest, PausingKeepsTheChannelPaused) {
    SoundOutput out(audio, assets);
    AudioSource& s = source("Music");
    s.play();
    frame(out);
    const int ch = out.channelOf(s);
    s.pause();
    frame(out);
    // A paused source must not be taken for a stopped one: losing its channel would lose the place
    // in the sound as well.
    EXPECT_EQ(out.channelOf(s), ch);
    EXPECT_TRUE(Mix_Paused(ch));
    s.unPause();
    frame(out);
    EXPECT_EQ(out.channelOf(s), ch);
    EXPECT_FALSE(Mix_Paused(ch));
}

TEST_F(SoundOutputTest, ALoopingSourceLoopsInTheMixerAndAOneShotRunsOut) {
    SoundOutput out(audio, assets);
    AudioSource& loop = source("Indicator", "tick");
    AudioSource& once = source("Click", "tick");
    loop.setLoop(true);
    loop.play();
    once.play();
    frame(out);
    const int loopChannel = out.channelOf(loop);
    const int onceChannel = out.channelOf(once);

    // The dummy driver mixes in real time; the world's clock stands still,
    // so the one-shot's source still says it plays after its sound is over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Waits for the mixer instead of sleeping a fixed time, and gives up after 3 s so that a
    // channel that never ends fails the test and doesn't hang it.
    while (Mix_Playing(onceChannel) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Mix_Playing(onceChannel));
    // No update ran during the wait, so the repeats come from the mixer itself.
    EXPECT_TRUE(Mix_Playing(loopChannel));
    // The source still counts as playing while its channel has run out. The output must remember
    // that it already started this sound.
    out.update();
    EXPECT_FALSE(Mix_Playing(onceChannel)) << "not started again while its source runs out";
}

TEST_F(SoundOutputTest, MoreSoundsThanChannelsGetMoreChannels) {
    SoundOutput out(audio, assets);
    std::vector<AudioSource*> all;
    // Four more than the mixer starts with, so the output has to add channels during a single
    // update.
    for (int i = 0; i < SoundOutput::kInitialChannels + 4; ++i) {
        all.push_back(&source("S" + std::to_string(i), "tick"));
        // Looping keeps the 0.05 s sounds from ending and giving a channel free before they are
        // counted.
        all.back()->setLoop(true);
        all.back()->play();
    }
    frame(out);
    std::set<int> channels;
    for (AudioSource* s : all) channels.insert(out.channelOf(*s));
    // A set drops duplicates, so equal sizes mean that no two sources share a channel. The check
    // for -1 rules out that one of them got none.
    EXPECT_EQ(channels.size(), all.size());
    EXPECT_EQ(channels.count(-1), 0u);
}

TEST_F(SoundOutputTest, WithNoSoundDeviceItFallsBackToSilenceAndSaysSoOnce) {
    // Replaces the driver chosen in the constructor, which puts it back for the next test.
    setenv("SDL_AUDIODRIVER", "nosuchdevice", 1);
    {
        // The output lives in its own block, so the log is read after it is gone and covers its
        // whole life.
        SoundOutput out(audio, assets);
        EXPECT_TRUE(out.silent());
        EXPECT_EQ(out.driver(), "dummy");
        AudioSource& s = source("Horn");
        s.play();
        frame(out);
        // A second update, to show that the message isn't repeated from frame to frame.
        frame(out);
        EXPECT_GE(out.channelOf(s), 0) << "it still plays, to nowhere";
    }
    int said = 0;
    for (const LogLine& l : Log::get().linesSince(logMark_))
        if (l.text.find("no audio device") != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
}

}  // namespace
}  // namespace rr::test
