# level_bench: one frame of a whole driving level, headless (the game as a library).
rr_add_bench(level_bench LevelBench.cpp LIBS rr_app)
target_compile_definitions(level_bench PRIVATE RR_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
# startup_bench: from nothing to the splash's first frame, and the move to the menu (drawn offscreen).
rr_add_bench(startup_bench StartupBench.cpp LIBS rr_app)
target_compile_definitions(startup_bench PRIVATE RR_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
