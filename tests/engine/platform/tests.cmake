rr_add_test(platform_store_test engine/platform/StoreTest.cpp LIBS rr_platform)
