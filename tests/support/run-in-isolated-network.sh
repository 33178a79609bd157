#!/bin/sh
# Runs a test program in a network namespace of its own with only loopback up: an
# address off this machine has no route there, so a send to it fails in the system
# and nothing leaves the machine. Where the system allows no such namespace the
# program runs as it is, after unshare's words, and its tests, which check where
# they run, skip (or fail, where VANTOREL_NO_SKIPS refuses skips).
refusals=""
for flags in -n -rn; do
    if refusal="$(unshare $flags true 2>&1)"; then
        exec unshare $flags sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
    fi
    refusals="$refusals unshare $flags: ${refusal:-refused};"
done

echo "no network namespace of its own:$refusals so the tests run where they are" >&2
exec "$@"
