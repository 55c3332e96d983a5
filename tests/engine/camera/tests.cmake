rr_add_test(camera_test engine/camera/FollowCameraTest.cpp LIBS rr_camera rr_path rr_physics)
