#!/bin/sh
# Runs a test program in a network namespace of its own with only loopback up: an
# address off this machine has no route there, so a send to it fails in the system
# and nothing leaves the machine. Where the system allows no such namespace the
# program runs as it is, and its tests, which check where they run, skip.
for flags in -n -rn; do
    if unshare $flags true 2>/dev/null; then
        exec unshare $flags sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
    fi
done

exec "$@"
