rr_add_test(engine_core_test
  engine/core/LifecycleTest.cpp
  engine/core/SequenceTest.cpp
  engine/core/InvokeTest.cpp
  engine/core/DestroyTest.cpp
  engine/core/InstantiateTest.cpp
  engine/core/TransformTest.cpp
  engine/core/TypeRegistryTest.cpp
  engine/core/ExecutorTest.cpp
  engine/core/SceneLoadTest.cpp
  engine/core/FindTest.cpp
  LIBS rr_core)
rr_add_test(engine_reading_test
  engine/core/JsonReadTest.cpp
  engine/scene/ContentLimitsTest.cpp
  engine/scene/ContentLibraryTest.cpp
  LIBS rr_scene rr_physics rr_vehicle)
rr_add_test(engine_services_test
  engine/services/AdSdkTest.cpp
  engine/services/ConsentAndAnalyticsTest.cpp
  LIBS rr_services)
