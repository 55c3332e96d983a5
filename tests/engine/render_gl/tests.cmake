# As rr_add_test, plus: Mesa's software rasterizer (its LLVM code generator)
# keeps allocations it never frees, which LeakSanitizer reports at exit in the
# sanitizer build, so leak checks are off for this program there. Addresses
# and undefined behaviour are still checked.
add_executable(engine_render_gl_test engine/render_gl/RenderGlTest.cpp)
rr_defaults(engine_render_gl_test)
target_link_libraries(engine_render_gl_test PRIVATE rr_render_gl rr_scene
  GTest::gtest GTest::gtest_main GTest::gmock)
set(rr_render_gl_test_properties TIMEOUT 300)
if(RR_SANITIZE)
  list(APPEND rr_render_gl_test_properties ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
gtest_discover_tests(engine_render_gl_test TEST_PREFIX "engine_render_gl_test."
  DISCOVERY_TIMEOUT 60 PROPERTIES ${rr_render_gl_test_properties})

# The screenshot script step, on the real game.
add_executable(app_screenshot_test engine/render_gl/ScreenshotStepTest.cpp)
rr_defaults(app_screenshot_test)
target_link_libraries(app_screenshot_test PRIVATE rr_app GTest::gtest GTest::gtest_main GTest::gmock)
target_compile_definitions(app_screenshot_test PRIVATE
  RR_TEST_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content"
  RR_ROADRULES_EXE="$<TARGET_FILE:roadrules>")
gtest_discover_tests(app_screenshot_test TEST_PREFIX "app_screenshot_test."
  DISCOVERY_TIMEOUT 60 PROPERTIES ${rr_render_gl_test_properties})
