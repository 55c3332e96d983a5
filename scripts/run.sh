#!/usr/bin/env bash
# Builds the game (release) and runs it; arguments go to the game (try --help).
# With no display it runs the headless demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target roadrules >&2
exec build/release/app/roadrules "$@"
