#!/usr/bin/env bash
# Runs a command while the two ends of one pseudo-terminal pair sit at
# PORTS/com5 and PORTS/com6, the devices that scripts/test-windows registered
# with Wine as COM5 and COM6.
# Usage: com-pair.sh PORTS COMMAND...
set -euo pipefail
ports="$1"
shift

registered="$(readlink "${WINEPREFIX:?run through scripts/test-windows}/dosdevices/com5" || true)"
if [[ "$registered" != "$ports/com5" ]]; then
    echo "FAIL: COM5 is not registered as $ports/com5 (run scripts/test-windows)" >&2
    exit 1
fi

mkdir -p "$ports"
rm -f "$ports/com5" "$ports/com6"
socat pty,raw,echo=0,link="$ports/com5" pty,raw,echo=0,link="$ports/com6" &
socatPid=$!
trap 'kill "$socatPid" 2> /dev/null || true; wait "$socatPid" 2> /dev/null || true; rm -f "$ports/com5" "$ports/com6"' EXIT

for _ in $(seq 1 100); do
    [[ -e "$ports/com5" && -e "$ports/com6" ]] && break
    sleep 0.1
done
[[ -e "$ports/com5" && -e "$ports/com6" ]] || { echo "FAIL: socat made no pseudo-terminals" >&2; exit 1; }

"$@"
