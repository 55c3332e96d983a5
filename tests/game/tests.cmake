rr_add_test(game_startup_test game/startup/StartupTest.cpp game/startup/SplashTest.cpp LIBS rr_game_startup)
rr_add_test(game_driving_gameplay_test
  game/driving/GameplayManagerTest.cpp
  game/driving/GameplayManagerRulesTest.cpp
  game/driving/GameplayManagerControlsTest.cpp
  game/driving/GameplayManagerCompletionTest.cpp
  LIBS rr_game)
rr_add_test(game_ads_test
  game/ads/CustomAnalyticsTest.cpp
  game/ads/AdsCallerManagerTest.cpp
  game/ads/AdCallSitesTest.cpp
  LIBS rr_game)
# The menu's and the parking scene's ads on their real scenes.
rr_add_test(game_ads_scene_test
  game/ads/MenuAdsTest.cpp
  game/ads/ParkingAdsTest.cpp
  game/ads/LevelBannerTest.cpp
  LIBS rr_app)
rr_add_test(game_driving_levels_test
  game/driving/LevelScriptTest.cpp
  game/driving/TutorialTest.cpp
  game/driving/PanelsTest.cpp
  LIBS rr_game)
rr_add_test(game_driving_player_test
  game/driving/PlayerScriptTest.cpp
  game/driving/WarningsTest.cpp
  LIBS rr_game)
# The city world's tests: every source in the folder.
file(GLOB game_world_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/game/world/*.cpp)
if(game_world_test_sources)
  rr_add_test(game_world_test ${game_world_test_sources} LIBS rr_game)
endif()
# The autopilot drives the real driving scene, so it needs the whole game.
rr_add_test(game_driving_autopilot_test game/driving/AutopilotTest.cpp LIBS rr_app)
# The garage: the car catalogue as cooked and the cars' appearance component.
rr_add_test(game_menu_garage_test
  game/menu/CarCatalogueTest.cpp
  game/menu/vehicledataTest.cpp
  LIBS rr_game)
# The panels both level scenes share.
rr_add_test(game_panels_test game/panels/LevelPanelsTest.cpp LIBS rr_game)
# The parking and steering modes on the real parking scene.
rr_add_test(game_parking_test
  game/parking/ParkingManagerTest.cpp
  game/parking/ParkingPropsTest.cpp
  game/parking/UnlocksTest.cpp
  LIBS rr_app)
# The parking autopilot on open ground with the real car and its controls.
rr_add_test(game_autopilot_test game/autopilot/ParkingAutopilotTest.cpp LIBS rr_app)
# The menu controller on the real menu scene.
rr_add_test(game_menu_test game/menu/MainMenuManagerTest.cpp game/menu/MenuPropsTest.cpp LIBS rr_app)
# The garage in the real menu scene.
rr_add_test(game_menu_garage_scene_test game/menu/GarageTest.cpp LIBS rr_app)
target_compile_definitions(game_menu_garage_scene_test PRIVATE
  RR_TEST_DATA_ROOT="${CMAKE_CURRENT_LIST_DIR}/../scenarios/data")
# Kept runs: the file format on its own.
rr_add_test(game_replay_file_test game/replay/RunFileTest.cpp LIBS rr_game_replay)
