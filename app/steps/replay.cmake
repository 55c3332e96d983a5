# The replay step; recording and playback are game code (rr_game_replay).
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ReplaySteps.cpp)
