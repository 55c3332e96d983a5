rr_add_test(anim_test
  engine/anim/AnimatorTest.cpp
  engine/anim/AnimationControllerTest.cpp
  LIBS rr_anim)
