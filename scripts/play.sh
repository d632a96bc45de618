#!/usr/bin/env bash
# Installs what is missing, builds the optimised game and starts its window.
# Extra arguments go to the game (e.g. --data-dir DIR, --headless --frames N).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/play" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/play" --target game ${JOBS:+-j "$JOBS"}
exec "$root/build/play/app/game" "$@"
