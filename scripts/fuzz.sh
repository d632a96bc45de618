#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for a given time.
#
#   scripts/fuzz.sh                 # every target for 180 s
#   scripts/fuzz.sh 60 fuzz_profile # one target for 60 s
#
# Targets: fuzz_remote_document (the remote settings document and its models),
# fuzz_profile and fuzz_session (the decrypted save files), fuzz_dictionary (the
# "_keys"/"_values" dictionaries) and fuzz_reward_string (reward strings). Each
# keeps its corpus in build/fuzz/corpus/<target> (seeded from fuzz/seeds/); a
# crash is written as build/fuzz/crash-<target>-* and stops the script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-180}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_remote_document fuzz_profile fuzz_session fuzz_dictionary fuzz_reward_string)
fi
jobs="${JOBS:-4}"
build="$root/build/fuzz"
"$root/scripts/install-deps.sh"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGAME_SANITIZE=fuzz -DGAME_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/seeds/$t/"* "$corpus/" 2>/dev/null || true
  echo "== $t: ${seconds} s"
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/crash-$t-" "$corpus" \
    2>"$build/$t.log" || { tail -60 "$build/$t.log"; echo "error: $t found a fault" >&2; exit 1; }
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/$t.log" | tail -2
done
echo "fuzzing found nothing"
