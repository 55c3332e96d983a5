if(TARGET rr_input_devices)
  rr_add_test(engine_input_test
    engine/input/KeysAndControllersTest.cpp
    engine/input/PointerInputTest.cpp
    engine/input/KeyMapTest.cpp
    LIBS rr_input_devices rr_scene)
endif()
