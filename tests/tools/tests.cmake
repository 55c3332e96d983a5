rr_add_test(tools_test
  tools/AtlasCookerTest.cpp
  tools/SynthTest.cpp
  tools/CookedAssetsTest.cpp
  LIBS rr_atlas_cooker rr_synth_lib rr_render stb)
rr_add_test(tools_city_test
  tools/CityCookerTest.cpp
  tools/CityPrefabTest.cpp
  LIBS rr_city_cooker rr_app)
rr_add_test(tools_levels_test
  tools/LevelCookerTest.cpp
  tools/CookedStreetsTest.cpp
  LIBS rr_level_cooker rr_path)
rr_add_test(tools_cars_test
  tools/CarCookerTest.cpp
  LIBS rr_car_cooker)
rr_add_test(tools_parking_test
  tools/ParkingCookerTest.cpp
  LIBS rr_parking_cooker)
