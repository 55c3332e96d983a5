rr_add_bench(render_bench RenderBench.cpp LIBS rr_render_gl rr_scene)
target_compile_definitions(render_bench PRIVATE RR_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
