rr_add_test(game_startup_test game/startup/StartupTest.cpp game/startup/SplashTest.cpp LIBS rr_game_startup)
