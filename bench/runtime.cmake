rr_add_bench(runtime_bench RuntimeBench.cpp LIBS rr_scene)
