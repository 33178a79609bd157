#!/usr/bin/env bash
# Idle CPU of the running program with nothing moving: starts the built program
# on a virtual display from a folder of its own, waits for its window, lets it
# settle, and reads its CPU time (all threads) from /proc over a window of
# seconds (the first argument, default 10). Goal: at most 1% of one core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTOREL_BUILD_DIR:-$root/build}"
seconds="${1:-10}"

app="$(find "$build/app" -type f -name Vantorel -perm -u+x 2>/dev/null | head -n 1)"
if [[ -z "$app" ]]; then
    echo "No built program: run scripts/build --target Vantorel first." >&2
    exit 1
fi

# The program keeps its settings beside the executable: run a copy.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$app" "$work/"

export work seconds
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    cd "$work"
    ./Vantorel &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT

    for _ in $(seq 1 200); do
        xdotool search --name "^Vantorel$" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 3

    ticks() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
    hz="$(getconf CLK_TCK)"
    before="$(ticks)"
    start="$(date +%s.%N)"
    sleep "$seconds"
    after="$(ticks)"
    end="$(date +%s.%N)"

    awk -v t="$((after - before))" -v hz="$hz" -v s="$start" -v e="$end" \
        "BEGIN { printf \"idle CPU: %.2f%% of one core over %.1f s (goal <= 1%%)\n\", 100 * t / hz / (e - s), e - s }"
'
