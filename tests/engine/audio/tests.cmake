rr_add_test(audio_test engine/audio/AudioSourceTest.cpp LIBS rr_audio)
