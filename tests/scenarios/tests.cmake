rr_add_test(scenario_script_test scenarios/ScriptRunnerTest.cpp scenarios/DemoUiTest.cpp
  scenarios/DriveTest.cpp LIBS rr_app)
target_compile_definitions(scenario_script_test PRIVATE
  RR_SCENARIO_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
# The subprocess cases run the real program.
add_dependencies(scenario_script_test roadrules)

# Start-up on chosen devices, through the real splash and menu scenes.
rr_add_test(scenario_startup_test scenarios/StartupScenarioTest.cpp LIBS rr_app)
target_compile_definitions(scenario_startup_test PRIVATE
  RR_SCENARIO_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")

# The driving scene and its test level, played by scripts.
rr_add_test(scenario_driving_test scenarios/DrivingLevelTest.cpp LIBS rr_app)
target_compile_definitions(scenario_driving_test PRIVATE
  RR_SCENARIO_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")

# Every driving level of the city, driven by the autopilot (one case a level,
# so ctest -j runs them side by side); the table of drives goes to the build dir.
rr_add_test(scenario_levels_test scenarios/DrivingLevelsTest.cpp LIBS rr_app)
target_compile_definitions(scenario_levels_test PRIVATE RR_BUILD_DIR="${CMAKE_BINARY_DIR}")

# Level 1's junctions turned with a held key (one case a turn); the figures go
# to the build dir.
rr_add_test(scenario_turns_test scenarios/JunctionTurnTest.cpp LIBS rr_app)
target_compile_definitions(scenario_turns_test PRIVATE RR_BUILD_DIR="${CMAKE_BINARY_DIR}")

# A lost or stuck car on level 1: the hint, the put-back, the road end's countdown.
rr_add_test(scenario_recovery_test scenarios/RecoveryTest.cpp LIBS rr_app)

# The driving screen's objective card and limit badge on level 1.
rr_add_test(scenario_hud_test scenarios/DrivingHudTest.cpp LIBS rr_app)
