rr_add_test(path_test engine/path/PathTest.cpp LIBS rr_path rr_scene)
