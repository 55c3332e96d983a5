# menu_bench: one drawn frame of the menu with the garage set (the game as a library).
rr_add_bench(menu_bench MenuBench.cpp LIBS rr_app)
target_compile_definitions(menu_bench PRIVATE RR_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
