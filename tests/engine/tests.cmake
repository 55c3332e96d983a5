rr_add_test(engine_core_test engine/core/LifecycleTest.cpp LIBS rr_core)
