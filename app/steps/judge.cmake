# The judge view step; the view itself is a game component (rr_game).
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/JudgeSteps.cpp)
