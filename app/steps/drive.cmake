# Drive steps: hold, releaseHold, record.
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DriveSteps.cpp)
target_link_libraries(rr_app PUBLIC rr_vehicle)
