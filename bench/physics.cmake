rr_add_bench(physics_bench PhysicsBench.cpp LIBS rr_game rr_vehicle rr_render rr_scene)
target_compile_definitions(physics_bench PRIVATE RR_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
