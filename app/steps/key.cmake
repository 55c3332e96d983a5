# Keyboard steps: key, keyDown, keyUp.
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeySteps.cpp)
target_link_libraries(rr_app PUBLIC rr_input_devices)
