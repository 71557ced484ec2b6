#!/usr/bin/env bash
# Start-up benchmark: the shell against two yardsticks loading the same page of the stand-in web
# application, by default its realistic page: a truly bare Qt WebEngine window (profile and user
# agent, nothing else) and the same window as an embedding program makes it (plus a
# document-creation script and a navigation check). Prints, per program, the medians of exec →
# its window mapped, exec → the page's first request, exec → its load beacon, the page's own
# performance.now() at its load event, the PSS of the process with its web-engine helpers at
# that moment and their CPU while idle over 15 s after it, and the shell's ratio to each
# yardstick with its 95 % interval. Figures only: nothing here passes or fails.
#
# Usage: bench/startup.sh [build-dir] [runs] [page] [address] [--against-itself] [--idle S]
#   build dir: a dev-like build, default build/dev (a Release one measures what users get:
#   -DCMAKE_BUILD_TYPE=Release -DVELMARIS_DEVELOPMENT_BUILD=ON plus the app origin);
#   page: realistic (default) or plain;
#   address: the build's VELMARIS_DEVELOPMENT_ADDRESS, default http://localhost:3000/dashboard;
#   --against-itself: the bare window in the shell's place, to see this machine's noise.
# It runs in a network namespace of its own (tests/e2e/own-network) where this machine can make
# one, so that tests using the same port on this machine and the benchmark leave each other
# alone; VELMARIS_BENCH_SHARED_NETWORK=1 runs it on the machine's own loopback.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
if [ -z "${VELMARIS_BENCH_SHARED_NETWORK:-}" ] && tests/e2e/own-network --check 2>/dev/null; then
  export VELMARIS_BENCH_SHARED_NETWORK=1  # inside, where the loopback is the namespace's own
  exec tests/e2e/own-network "$self" "$@"
fi
build=${1:-build/dev}
runs=${2:-7}
page=${3:-realistic}
address=${4:-http://localhost:3000/dashboard}
for program in "$build/src/app/velmaris-desktop" "$build/bench/bare_window"; do
  [ -x "$program" ] || { echo "startup.sh: $program is missing; build the dev preset first" >&2; exit 1; }
done
exec python3 bench/startup_bench.py --shell "$build/src/app/velmaris-desktop" \
  --bare "$build/bench/bare_window" --runs "$runs" --page "$page" --address "$address" "${@:5}"
