#!/usr/bin/env bash
# Runs the whole test suite (and a default headless game run) with every outgoing
# connection refused: inside a private network namespace whose only interface is
# the loopback. Anything that tries to reach another machine fails there, so a
# pass shows that no test and no default run depends on (or sends anything to) a
# host beyond this machine.
#
#   scripts/test-offline.sh            # builds build/test if needed, then runs it all
#   scripts/test-offline.sh -R app     # extra arguments go to ctest
#
# Needs root or unprivileged user namespaces (unshare --net) and iproute2 (ip).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
build="$root/build/test"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DGAME_SANITIZE=address -DGAME_WERROR=ON >/dev/null
fi
cmake --build "$build" -j "$jobs"

unshare_cmd=(unshare --net)
if [ "$(id -u)" -ne 0 ]; then unshare_cmd=(unshare --net --map-root-user); fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ROOT="$root" BUILD="$build" JOBS="$jobs"
"${unshare_cmd[@]}" bash -euo pipefail -c '
  ip link set lo up
  if ip -o link show | grep -v ": lo:" | grep -q "state UP"; then
    echo "error: an interface other than lo is up in the namespace" >&2; exit 1
  fi
  # The shipped settings name no online server: a default run works offline.
  data="$(mktemp -d)"
  "$BUILD/app/game" --headless --frames 120 --data-dir "$data" >/dev/null
  rm -rf "$data"
  echo "default headless run: ok (no network beyond loopback)"
  ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 600 "$@"
' offline "$@"
