# Autopilot step and the demo's set-up.
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AutopilotSteps.cpp)
