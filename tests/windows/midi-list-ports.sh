#!/usr/bin/env bash
# The headless bridge under Wine, which has no MIDI devices here (no sound system on
# these machines): --list-ports lists none, says so and ends well.
#
#   midi-list-ports.sh WINE BRIDGE.exe WORKDIR
set -euo pipefail
wine="$1"
bridge="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work"
cd "$work"

status=0
"$wine" "$bridge" --list-ports > listed.raw 2>&1 || status=$?
tr -d '\r' < listed.raw > listed.log

if [[ $status -ne 0 ]]; then
    echo "FAIL: --list-ports ended with status $status:" >&2
    cat listed.log >&2
    exit 1
fi

if ! grep -qx "no MIDI devices" listed.log; then
    echo "FAIL: --list-ports did not say \"no MIDI devices\":" >&2
    cat listed.log >&2
    exit 1
fi

if grep -q "^midi:" listed.log; then
    echo "FAIL: --list-ports listed a MIDI device where there is none:" >&2
    cat listed.log >&2
    exit 1
fi

echo "--list-ports under Wine: $(paste -sd '|' listed.log)"
