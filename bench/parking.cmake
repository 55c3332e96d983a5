# parking_bench: one frame of a parking level, headless (the game as a library).
add_executable(parking_bench ParkingBench.cpp)
rr_defaults(parking_bench)
target_link_libraries(parking_bench PRIVATE rr_app benchmark::benchmark)
target_compile_definitions(parking_bench PRIVATE RR_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
