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

# Every parking level, driven by the parking autopilot from ParkingScene in
# both modes (one case a level and mode); the table of drives goes to the build dir.
rr_add_test(scenario_parking_levels_test scenarios/ParkingLevelsTest.cpp LIBS rr_app)
target_compile_definitions(scenario_parking_levels_test PRIVATE RR_BUILD_DIR="${CMAKE_BINARY_DIR}")

# The follow camera's first view of every parking level (one case a level).
rr_add_test(scenario_parking_spawn_view_test scenarios/ParkingSpawnViewTest.cpp LIBS rr_app)

# Each parking floor look, drawn at a spawn.
rr_add_test(scenario_parking_looks_test scenarios/ParkingLooksTest.cpp LIBS rr_app DRAWS)

# Seeded mutants of scripts, device profiles and key maps (one case a seed).
rr_add_test(scenario_fuzz_test scenarios/FuzzTest.cpp LIBS rr_app)
target_compile_definitions(scenario_fuzz_test PRIVATE
  RR_SCENARIO_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")

# The real menu from the splash to a driving level and back, by pointer and by
# keyboard (one case each, side by side under ctest -j), and its pictures at
# every screen size.
rr_add_test(scenario_menu_test scenarios/MenuScenarioTest.cpp scenarios/MenuLayoutTest.cpp LIBS rr_app)
target_compile_definitions(scenario_menu_test PRIVATE
  RR_SCENARIO_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")

# The ads in the real scenes: a level's ad break, a skip through a rewarded
# ad, and the ways out offline.
rr_add_test(scenario_ads_test scenarios/AdsScenarioTest.cpp LIBS rr_app)
target_compile_definitions(scenario_ads_test PRIVATE
  RR_SCENARIO_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")

# Level 1's junctions turned with a held key (one case a turn); the figures go
# to the build dir.
rr_add_test(scenario_turns_test scenarios/JunctionTurnTest.cpp LIBS rr_app)
target_compile_definitions(scenario_turns_test PRIVATE RR_BUILD_DIR="${CMAKE_BINARY_DIR}")

# A level run begun on the keys, replayed as it was driven.
rr_add_test(scenario_key_replay_test scenarios/KeyReplayTest.cpp LIBS rr_app)
add_dependencies(scenario_key_replay_test roadrules)

# A lost or stuck car on level 1: the hint, the put-back, the road end's countdown.
rr_add_test(scenario_recovery_test scenarios/RecoveryTest.cpp LIBS rr_app)

# The driving screen: the objective card and limit badge on level 1, texts that
# fit, pieces that never cover each other, and the two hand layouts.
rr_add_test(scenario_hud_test scenarios/DrivingHudTest.cpp scenarios/HudLayoutTest.cpp LIBS rr_app)

# Level runs recorded, kept beside the saved game and played again headless.
rr_add_test(scenario_replay_test scenarios/ReplayScenarioTest.cpp LIBS rr_app)

# The chase camera's view through level 1's held-key turns (one case a turn).
rr_add_test(scenario_camera_turn_test scenarios/CameraTurnTest.cpp LIBS rr_app)
