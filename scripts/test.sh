#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite under CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
cmake --preset asan
cmake --build --preset asan -j"$(nproc)"
# The benchmarks are built, not run (timings are no test): one that no longer
# compiles fails here.
cmake --build --preset asan -j"$(nproc)" --target benches
ctest --preset asan -j"$(nproc)"
