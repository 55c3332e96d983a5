if(TARGET rr_audio_output)
  rr_add_test(engine_audio_output_test engine/audio_output/SoundOutputTest.cpp LIBS rr_audio_output)
endif()
