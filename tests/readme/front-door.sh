#!/usr/bin/env bash
# A newcomer's first steps, as README.md gives them, in a fresh clone of this
# checkout (no build trees, no settings file), inside a network namespace of
# the check's own with only loopback up, so UDP 8888 and the receivers' ports
# are its alone:
#   - the run command, exactly as README.md writes it, without a display and
#     then with DISPLAY naming a display no X server answers on: each bridges
#     a sample from UDP 8888 to preset 1's destination, 127.0.0.1:8000, takes
#     "/bridge/reset" and stops on SIGINT with exit 0;
#   - the run command with --help, which lists the headless bridge's options;
#   - cmake --install build-run (into a staging folder), and the headless
#     bridge's examples run from that install, with a loopback address in
#     place of the example's LAN address;
#   - scripts/screenshot.
# Usage: front-door.sh SOURCE_DIR
set -euo pipefail
src="$(cd "$1" && pwd)"

fail()
{
    echo "front door: $*" >&2
    exit 1
}

# Everything below sends to loopback only, in a namespace of its own: where the
# system gives none, the check cannot be made, and says so.
if [[ -z "${VANTOREL_FRONT_DOOR_ISOLATED:-}" ]]; then
    unshare -n true 2> /dev/null || fail "no network namespace (unshare -n refused): the check needs one of its own"
    export VANTOREL_FRONT_DOOR_ISOLATED=1
    exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "${BASH_SOURCE[0]}" "$@"
fi

work="$(mktemp -d /tmp/vantorel-front-door.XXXXXX)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# waitFor SECONDS WHAT COMMAND...: until COMMAND succeeds; the time only bounds
# a failure.
waitFor()
{
    local seconds="$1" what="$2"
    shift 2
    local end=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < end)) || { echo "front door: timed out waiting for $what" >&2; return 1; }
        sleep 0.1
    done
}

# waitForLine PID LOG PATTERN SECONDS: the program PID writes a line matching
# PATTERN to LOG; fails at once, with its output, when it ends without one.
waitForLine()
{
    local pid="$1" log="$2" pattern="$3" end=$((SECONDS + $4))
    until grep -q -- "$pattern" "$log"; do
        if ! kill -0 "$pid" 2> /dev/null && ! grep -q -- "$pattern" "$log"; then
            cat "$log" >&2
            echo "front door: it ended without printing \"$pattern\"" >&2
            return 1
        fi
        if ((SECONDS >= end)); then
            cat "$log" >&2
            echo "front door: timed out waiting for \"$pattern\"" >&2
            return 1
        fi
        sleep 0.1
    done
}

# The README's own words: the indented line after "Build and run the program".
runCommand="$(awk '/^Build and run the program/ { found = 1; next }
                   found && /^    [^ ]/ { sub (/^    /, ""); print; exit }' "$src/README.md")"
[[ -n "$runCommand" ]] || fail "README.md gives no run command under \"Build and run the program\""
echo "front door: README.md's run command: $runCommand"

clone="$work/vantorel"
git clone -q "$src" "$clone"
git -C "$clone" checkout -q --detach "$(git -C "$src" rev-parse HEAD)"
if [[ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]]; then
    echo "front door: note: $src has uncommitted changes; the clone has the last commit only"
fi

udpBound() { [[ -n "$(ss -Hlun "sport = :$1")" ]]; }

# The receiver preset 1 sends to; oscdump prints each message on a line.
oscdump -L 8000 > "$work/received.log" 2>&1 &
pids+=($!)
waitFor 30 "oscdump to listen on UDP 8000" udpBound 8000

# expectMessage N ADDRESS TYPES NUMBER...: the Nth message oscdump printed is
# ADDRESS with TYPES and these numbers (to float precision).
receivedCount() { grep -c '/' "$work/received.log" 2> /dev/null || true; }
expectMessage()
{
    local count="$1"
    shift
    local expected="$*"
    waitFor 30 "message $count at 127.0.0.1:8000 ($expected)" test "$(receivedCount)" -ge "$count" \
        || { cat "$work/received.log" >&2; return 1; }
    local line
    line="$(grep '/' "$work/received.log" | sed -n "${count}p")"
    line="/${line#*/}"
    awk -v got="$line" -v want="$expected" 'BEGIN {
        n = split (got, g, " "); m = split (want, w, " ")
        if (n != m || g[1] != w[1] || g[2] != w[2]) exit 1
        for (i = 3; i <= n; ++i) { d = g[i] - w[i]; if (d < -1e-5 || d > 1e-5) exit 1 }
    }' || fail "message $count at 127.0.0.1:8000 is \"$line\", not \"$expected\""
}

received=0
# runOnce LOG: the run command in the clone, with the environment as it is
# now; one sample through it, a reset, then SIGINT and exit 0.
runOnce()
{
    local log="$1"
    (cd "$clone" && exec bash -c "$runCommand") > "$log" 2>&1 &
    local pid=$!
    pids+=("$pid")

    # The first run builds the program: the time bounds the build.
    waitForLine "$pid" "$log" "input: OSC, listening on UDP port 8888" 1500 || return 1
    waitForLine "$pid" "$log" "^output: sending to 127.0.0.1:8000" 30 || return 1

    # A head turned 90 degrees right goes out as preset 1's quaternion;
    # after /bridge/reset the same pose is straight ahead.
    oscsend 127.0.0.1 8888 /bridge/quat ffff 0.70710678 0 0 -0.70710678
    received=$((received + 1))
    # Preset 1's layout "qW, -qY, qX, -qZ".
    expectMessage "$received" /SceneRotator/quaternions ffff 0.7071068 0 0 0.7071068 || { cat "$log" >&2; return 1; }
    oscsend 127.0.0.1 8888 /bridge/reset
    oscsend 127.0.0.1 8888 /bridge/quat ffff 0.70710678 0 0 -0.70710678
    received=$((received + 1))
    expectMessage "$received" /SceneRotator/quaternions ffff 1 0 0 0 || { cat "$log" >&2; return 1; }

    kill -INT "$pid"
    local rc=0
    wait "$pid" || rc=$?
    ((rc == 0)) || { cat "$log" >&2; fail "the run command ended with exit $rc on SIGINT, not 0"; }
}

echo "front door: $runCommand, with no display"
(unset DISPLAY; runOnce "$work/run-no-display.log")
grep -q "^No display found: starting the headless bridge" "$work/run-no-display.log" \
    || { cat "$work/run-no-display.log" >&2; fail "without a display the run command does not say it starts the headless bridge"; }

# A display number no X server has here.
stale=2000
while [[ -e "/tmp/.X11-unix/X$stale" || -e "/tmp/.X$stale-lock" ]]; do
    stale=$((stale + 1))
done
echo "front door: $runCommand, with DISPLAY=:$stale and no X server there"
received=2
(export DISPLAY=":$stale"; runOnce "$work/run-stale-display.log")
grep -q "^No X server answers on DISPLAY=:$stale: starting the headless bridge" "$work/run-stale-display.log" \
    || { cat "$work/run-stale-display.log" >&2; fail "with a stale DISPLAY the run command does not say it starts the headless bridge"; }

# README: without a display, "scripts/run --help" lists the headless bridge's options.
echo "front door: $runCommand --help, with no display"
(cd "$clone" && unset DISPLAY && exec bash -c "$runCommand --help") > "$work/run-help.log" 2>&1 \
    || { cat "$work/run-help.log" >&2; fail "$runCommand --help failed"; }
grep -q -- "--input serial:NAME" "$work/run-help.log" \
    || { cat "$work/run-help.log" >&2; fail "$runCommand --help does not list the headless bridge's options"; }

# README: "cmake --install build-run"; staged, so the machine's /usr/local stays as it is.
echo "front door: cmake --install build-run (DESTDIR=$work/stage)"
(cd "$clone" && DESTDIR="$work/stage" cmake --install build-run > "$work/install.log") \
    || { cat "$work/install.log" >&2; fail "cmake --install build-run failed"; }
installed="$(find "$work/stage" -path '*/bin/vantorel-bridge' -type f | head -n 1)"
[[ -x "$installed" ]] || fail "cmake --install build-run installed no vantorel-bridge"
[[ -x "$(dirname "$installed")/Vantorel" ]] || fail "cmake --install build-run installed no Vantorel beside vantorel-bridge"
"$installed" --list-presets > "$work/presets.txt" || fail "the installed vantorel-bridge --list-presets failed"
grep -q "IEM SceneRotator" "$work/presets.txt" || { cat "$work/presets.txt" >&2; fail "the installed bridge does not find the installed presets"; }

# The headless bridge's examples, as README.md gives them, on the installed
# program; each saves its settings, then runs until SIGINT.
mapfile -t examples < <(sed -n 's/^    \(vantorel-bridge .*\)$/\1/p' "$src/README.md")
((${#examples[@]} > 0)) || fail "README.md gives no vantorel-bridge examples"
for example in "${examples[@]}"; do
    command="$(sed -E 's/\b(192\.168|10|172\.(1[6-9]|2[0-9]|3[01]))(\.[0-9]{1,3}){2,3}\b/127.0.0.1/g' <<< "$example")"
    echo "front door: $command"
    log="$work/example.log"
    rm -f "$(dirname "$installed")/VantorelSettings.conf"
    (cd "$work" && exec bash -c "exec $(dirname "$installed")/${command}") > "$log" 2>&1 &
    pid=$!
    pids+=("$pid")
    waitForLine "$pid" "$log" "^settings saved to " 60 || fail "\"$command\" did not save its settings"
    kill -INT "$pid"
    rc=0
    wait "$pid" || rc=$?
    ((rc == 0)) || { cat "$log" >&2; fail "\"$command\" ended with exit $rc on SIGINT, not 0"; }
done

echo "front door: scripts/screenshot"
(cd "$clone" && unset DISPLAY && scripts/screenshot) > "$work/screenshot.log" 2>&1 \
    || { cat "$work/screenshot.log" >&2; fail "scripts/screenshot failed"; }
size="$(identify -format '%wx%h' "$clone/docs/screenshot.png")"
[[ "$size" == "300x650" ]] || fail "scripts/screenshot made a $size picture, not the 300 x 650 window"

echo "front door: every command passed"
