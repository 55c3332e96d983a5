# The screenshot step; it brings the GL renderer into the app.
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ScreenshotSteps.cpp)
target_link_libraries(rr_app PUBLIC rr_render_gl)
