# UI steps: tap, press, release, drag, setScreenSize.
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UiSteps.cpp)
target_link_libraries(rr_app PUBLIC rr_ui)
