rr_add_test(platform_store_test engine/platform/StoreTest.cpp LIBS rr_platform)
rr_add_test(platform_device_test engine/platform/DeviceTest.cpp LIBS rr_platform)
rr_add_test(platform_device_app_test engine/platform/DeviceAppTest.cpp LIBS rr_app)
target_compile_definitions(platform_device_app_test PRIVATE
  RR_YARD_CONTENT_DIR="${CMAKE_CURRENT_LIST_DIR}/../../scenarios/data/content")
