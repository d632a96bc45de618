#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks) with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs every test, then runs the
# threaded tests again under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
"$root/scripts/install-deps.sh"

# Runs the tests of a build folder; when some fail, the end of each one's output and the
# free disk space are told again after CTest's summary, where a long run's reader looks.
run_tests() {
  local build="$1"
  shift
  local rc=0
  ctest --test-dir "$build" "$@" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "==== tests failed in $build; free space:"
    df -h "$build" /tmp || true
    python3 "$root/scripts/failed_tests.py" "$build" 40 || true
    exit "$rc"
  fi
}

# The sanitizer builds take some 65 GB; a disk that fills up mid-run fails tests that write.
avail_kb=$(df -Pk "$root" | awk 'NR == 2 {print $4}')
if [ "${avail_kb:-0}" -lt 68000000 ]; then
  echo "warning: only $((avail_kb / 1024 / 1024)) GB free beside $root; the builds need some 65 GB" >&2
fi

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DGAME_SANITIZE=address -DGAME_WERROR=ON >/dev/null
cmake --build "$root/build/test" -j "$jobs"
# The game's stand-in store keeps its key and pending purchases in a folder of its own; the
# tests' games use one in the build tree, not the user's (tests that buy set their own).
export GAME_STORE_DIR="$root/build/test-store"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_tests "$root/build/test" -j "$jobs" --output-on-failure --timeout 600

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGAME_SANITIZE=thread -DGAME_TSAN_ONLY=ON -DGAME_WERROR=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target tsan_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
run_tests "$root/build/tsan" -j "$jobs" -L tsan --output-on-failure --timeout 600 --no-tests=ignore
