#!/usr/bin/env bash
# Start-up benchmark: the shell against a bare Qt WebEngine window loading the same page of the
# stand-in web application, by default its realistic page. Prints, per program, the medians of
# exec → the page's first request, exec → its load beacon, the page's own performance.now() at
# its load event, and the PSS of the process with its web-engine helpers at that moment, and the
# shell's ratio to the bare window. Figures only: nothing here passes or fails.
#
# Usage: bench/startup.sh [build-dir] [runs] [page] [address] [--against-itself]
#   build dir: a dev-like build, default build/dev (a Release one measures what users get:
#   -DCMAKE_BUILD_TYPE=Release -DVELMARIS_DEVELOPMENT_BUILD=ON plus the app origin);
#   page: realistic (default) or plain;
#   address: the build's VELMARIS_DEVELOPMENT_ADDRESS, default http://localhost:3000/dashboard
#   (another port keeps the benchmark clear of tests using 3000 on the same machine);
#   --against-itself: the bare window in the shell's place, to see this machine's noise.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
runs=${2:-7}
page=${3:-realistic}
address=${4:-http://localhost:3000/dashboard}
for program in "$build/src/app/velmaris-desktop" "$build/bench/bare_window"; do
  [ -x "$program" ] || { echo "startup.sh: $program is missing; build the dev preset first" >&2; exit 1; }
done
exec python3 bench/startup_bench.py --shell "$build/src/app/velmaris-desktop" \
  --bare "$build/bench/bare_window" --runs "$runs" --page "$page" --address "$address" "${@:5}"
