# replay_bench: what recording a level run costs a frame, and a kept run's size.
rr_add_bench(replay_bench ReplayBench.cpp LIBS rr_app)
target_compile_definitions(replay_bench PRIVATE RR_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
