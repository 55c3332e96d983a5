rr_add_test(vehicle_test engine/vehicle/CarTest.cpp LIBS rr_vehicle rr_render rr_scene)
