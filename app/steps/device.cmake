# Device steps: setNetwork, setDeviceScreen, expectDevice, inspectDevice.
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DeviceSteps.cpp)
target_link_libraries(rr_app PUBLIC rr_platform)
