rr_add_test(physics_test
  engine/physics/ContactTest.cpp
  engine/physics/BodyTest.cpp
  engine/physics/RaycastTest.cpp
  LIBS rr_physics)
