#!/usr/bin/env bash
# Runs a command while two trackers stream on the ports that scripts/test-windows
# registered with Wine as COM7 and COM150: each sends its own sample, COM7
# "1,0,0,0" and COM150 "0,0,0,1", a hundred lines a second, so a test can tell
# which device it opened. Port numbers past 99 are where the port list used to
# go wrong.
# Usage: com-streams.sh PORTS COMMAND...
set -euo pipefail
ports="$1"
shift

streamPids=()
cleanup()
{
    local pid
    for pid in "${streamPids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${streamPids[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
    rm -f "$ports/com7" "$ports/com150"
}
trap cleanup EXIT

mkdir -p "$ports"
for entry in 7:1,0,0,0 150:0,0,0,1; do
    n="${entry%%:*}" line="${entry#*:}"
    registered="$(readlink "${WINEPREFIX:?run through scripts/test-windows}/dosdevices/com$n" || true)"
    if [[ "$registered" != "$ports/com$n" ]]; then
        echo "FAIL: COM$n is not registered as $ports/com$n (run scripts/test-windows)" >&2
        exit 1
    fi
    rm -f "$ports/com$n"
    # The line goes through a pipe: socat would read its commas as address options.
    (while :; do printf '%s\n' "$line"; sleep 0.01; done) | socat -u STDIN pty,raw,echo=0,link="$ports/com$n" &
    streamPids+=("$!")
done

for _ in $(seq 1 100); do
    [[ -e "$ports/com7" && -e "$ports/com150" ]] && break
    sleep 0.1
done
[[ -e "$ports/com7" && -e "$ports/com150" ]] || { echo "FAIL: socat made no pseudo-terminals" >&2; exit 1; }

"$@"
