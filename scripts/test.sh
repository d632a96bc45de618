#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks) with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every test, then runs the
# threaded tests again under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DGAME_SANITIZE=address -DGAME_WERROR=ON >/dev/null
cmake --build "$root/build/test" -j "$jobs"
# The game's stand-in store keeps its key and pending purchases in a folder of its own; the
# tests' games use one in the build tree, not the user's (tests that buy set their own).
export GAME_STORE_DIR="$root/build/test-store"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$root/build/test" -j "$jobs" --output-on-failure --timeout 600

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGAME_SANITIZE=thread -DGAME_TSAN_ONLY=ON -DGAME_WERROR=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target tsan_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$root/build/tsan" -j "$jobs" -L tsan --output-on-failure --timeout 600 --no-tests=ignore
