# Ad, consent and app pause/resume steps: appPause, appResume, ad, consent.
target_sources(rr_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AdSteps.cpp)
target_link_libraries(rr_app PUBLIC rr_services)
