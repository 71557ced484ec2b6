#!/usr/bin/env bash
# Start-up benchmark: the shell against a bare Qt WebEngine window loading the same page of the
# stand-in web application. Prints, per program, the time from process start to the first
# finished load of the page and the peak memory of the process with its web-engine helpers,
# and the shell's ratio to the bare window. Figures only: nothing here passes or fails.
#
# Usage: bench/startup.sh [build-dir] [runs]     (build dir: a dev-preset build, default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
runs=${2:-5}
for program in "$build/src/app/velmaris-desktop" "$build/bench/bare_window"; do
  [ -x "$program" ] || { echo "startup.sh: $program is missing; build the dev preset first" >&2; exit 1; }
done
exec python3 bench/startup_bench.py --shell "$build/src/app/velmaris-desktop" \
  --bare "$build/bench/bare_window" --runs "$runs"
