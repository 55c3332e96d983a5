rr_add_bench(store_bench StoreBench.cpp LIBS rr_platform)
