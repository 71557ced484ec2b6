#!/usr/bin/env bash
# Runs every libFuzzer target for a given time and prints executions and crashes per target.
#   fuzz/run.sh [seconds per target, default 60] [build dir, default build/fuzz]
# Builds the `fuzz` preset first (clang 19 with libFuzzer, AddressSanitizer and UBSan).
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" >/dev/null || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
printf '%-24s %14s %8s\n' target executions crashes
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  binary="$build/fuzz/$target"
  [ -x "$binary" ] || { echo "$target: not built"; failed=1; continue; }
  # A scratch corpus: new inputs found in a run do not dirty the tree.
  corpus="$work/$target"
  mkdir -p "$corpus" "$work/artifacts-$target"
  dict=()
  [ -f "fuzz/${target%_fuzz}.dict" ] && dict=(-dict="fuzz/${target%_fuzz}.dict")
  "$binary" "$corpus" "$seeds" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts-$target/" >"$work/$target.log" 2>&1
  status=$?
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
  crashes=$(find "$work/artifacts-$target" -type f | wc -l)
  printf '%-24s %14s %8s\n' "$target" "${executions:-?}" "$crashes"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    grep -E 'invariant broken|ERROR:|SUMMARY:' "$work/$target.log" | head -5
    mkdir -p fuzz/findings && cp "$work/artifacts-$target"/* fuzz/findings/ 2>/dev/null
  fi
done
exit "$failed"
