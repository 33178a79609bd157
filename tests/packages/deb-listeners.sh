#!/usr/bin/env bash
# README.md's "Several listeners, one bridge each" on the installed package, as
# far as it runs without systemd (none runs in CI's container): its commands in
# order, with a folder of the check's own in place of /etc/vantorel and
# 127.0.0.1 in place of the renderer's LAN address. Each "systemctl enable --now"
# instance is started with the installed unit's own ExecStart and working
# folder, as a user id no account has (as DynamicUser= runs it); "journalctl -u"
# reads that bridge's output, which must hold the lines the README shows under
# it. Then one sample to each tracker port reaches the renderer's port at that
# listener's own address only, SIGTERM stops both with exit 0, and neither
# settings file was written.
# Usage (as root, in a network namespace of its own with loopback up):
#   deb-listeners.sh UNIT_FILE README
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/harness.sh"
unit="$1"
readme="$2"

[[ $(id -u) -eq 0 ]] || fail "the README's commands run as root (sudo)"
# Its fixed ports are this check's alone, and nothing leaves the machine.
[[ "$(ip -o link show | awk -F': ' '{ print $2 }' | tr '\n' ' ')" == "lo " ]] \
    || fail "not in a network namespace of its own with loopback alone"

# Root's umask on Debian: what --save writes, the bridge's user can read.
umask 022
work="$(mktemp -d)"
chmod 755 "$work"
etc="$work/etc-vantorel"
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

# waitForLine PID LOG LINE SECONDS [GREP_OPTION]: the program PID prints LINE,
# whole (or a line GREP_OPTION -E matches), to LOG; fails at once when it ends
# without it. The time only bounds a failure.
waitForLine()
{
    local pid="$1" log="$2" line="$3" end=$((SECONDS + $4)) how="${5:--xF}"
    until grep -q "$how" -- "$line" "$log"; do
        if ! kill -0 "$pid" 2> /dev/null && ! grep -q "$how" -- "$line" "$log"; then
            cat "$log" >&2
            fail "it ended without printing \"$line\""
        fi
        ((SECONDS < end)) || { cat "$log" >&2; fail "no \"$line\" within $4 s"; }
        sleep 0.1
    done
}

# localised TEXT: TEXT with the check's folder for /etc/vantorel and loopback
# for a LAN address.
localised()
{
    sed -E -e "s|/etc/vantorel|$etc|g" \
           -e 's/\b(192\.168|10|172\.(1[6-9]|2[0-9]|3[01]))(\.[0-9]{1,3}){2,3}\b/127.0.0.1/g' <<< "$1"
}

execStart="$(sed -n 's/^ExecStart=//p' "$unit")"
workingDirectory="$(sed -n 's/^WorkingDirectory=//p' "$unit")"
[[ -n "$execStart" ]] || fail "$unit has no ExecStart"
[[ "$execStart" == *" --settings /etc/vantorel/%i.conf" ]] || fail "the unit does not run /etc/vantorel/NAME.conf: $execStart"
[[ "$execStart" != *[\"\'\\]* ]] || fail "ExecStart quotes, which this check does not read: $execStart"
grep -qxF "DynamicUser=yes" "$unit" || fail "the unit does not run the bridge as a user of its own"

# A user id no account or group has, as DynamicUser= picks one.
uid=61184
while getent passwd "$uid" > /dev/null || getent group "$uid" > /dev/null; do
    uid=$((uid + 1))
done

section="$(awk '/^## Several listeners, one bridge each$/ { on = 1; next } on && /^## / { exit } on' "$readme")"
[[ -n "$section" ]] || fail "README.md has no section \"Several listeners, one bridge each\""
# The section's code lines, indented within its steps.
mapfile -t code < <(sed -n 's/^ \{6,\}\([^ ].*\)$/\1/p' <<< "$section")
((${#code[@]} > 0)) || fail "the README's section gives no commands"

declare -A bridgePid settingsStamp
saves=0 shown=0 reading=""
for line in "${code[@]}"; do
    echo "listeners: $line"
    case "$line" in
        "sudo systemctl enable --now "*)
            for instance in ${line#sudo systemctl enable --now }; do
                name="${instance#vantorel-bridge@}"
                name="${name%.service}"
                [[ "$name" != "$instance" && -n "$name" ]] || fail "not an instance of the unit: $instance"
                command="$(localised "${execStart//%i/$name}")"
                [[ "$command" != *%* ]] || fail "a specifier this check does not fill in: $command"
                settings="$etc/$name.conf"
                [[ -f "$settings" ]] || fail "$instance would start without its settings file"
                settingsStamp[$name]="$(stat -c '%i %y' "$settings")"
                # Word splitting is ExecStart's own here: it holds no quotes.
                # shellcheck disable=SC2086
                (cd "${workingDirectory:-/}" && exec env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
                    setpriv --reuid="$uid" --regid="$uid" --clear-groups --no-new-privs $command) \
                    > "$work/$name.log" 2>&1 &
                bridgePid[$name]=$!
                pids+=($!)
            done
            ;;
        "journalctl -u "*)
            reading="${line#journalctl -u }"
            reading="${reading%% *}"
            reading="${reading#vantorel-bridge@}"
            [[ -n "${bridgePid[$reading]:-}" ]] || fail "$line: that instance was not started"
            ;;
        "sudo "*)
            command="$(localised "${line#sudo }")"
            case "$command" in
                "vantorel-bridge "*)
                    # It saves, then bridges until Ctrl+C.
                    log="$work/save-$saves.log"
                    saves=$((saves + 1))
                    (cd "$work" && exec bash -c "exec $command") > "$log" 2>&1 &
                    pid=$!
                    pids+=("$pid")
                    waitForLine "$pid" "$log" "settings saved to $(sed -nE 's/.*--settings ([^ ]+).*/\1/p' <<< "$command")" 60
                    # Its input's first line comes once it bridges, and hears Ctrl+C.
                    waitForLine "$pid" "$log" "^input: " 60 -E
                    kill -INT "$pid"
                    rc=0
                    wait "$pid" || rc=$?
                    ((rc == 0)) || { cat "$log" >&2; fail "\"$command\" ended with exit $rc on Ctrl+C, not 0"; }
                    ;;
                "mkdir "*|"sed "*)
                    bash -c "$command" || fail "\"$command\" failed"
                    ;;
                *)
                    fail "a command of the README this check does not run: $line"
                    ;;
            esac
            ;;
        *)
            # What the README shows the bridge saying.
            [[ -n "$reading" ]] || fail "neither a command this check runs nor a line after journalctl: $line"
            waitForLine "${bridgePid[$reading]}" "$work/$reading.log" "$(localised "$line")" 60
            shown=$((shown + 1))
            ;;
    esac
done
((saves >= 2 && ${#bridgePid[@]} >= 2 && shown > 0)) \
    || fail "the README's section sets up ${#bridgePid[@]} listeners from $saves saves and shows $shown lines, not two and some"

# One sample to each listener's tracker port: it reaches the renderer's port at
# that listener's address, with that listener's tilt (right for the first, left
# for the second), and never at another's.
names=("${!bridgePid[@]}")
mapfile -t names < <(printf '%s\n' "${names[@]}" | sort)
rendererPort="$(sed -nE 's/^output: sending to 127\.0\.0\.1:([0-9]+)$/\1/p' "$work/${names[0]}.log" | head -n 1)"
[[ -n "$rendererPort" ]] || fail "the first listener's bridge does not say where it sends"
oscdump -L "$rendererPort" > "$work/renderer.log" 2>&1 &
pids+=($!)
rendererBound() { [[ -n "$(ss -Hlun "sport = :$rendererPort")" ]]; }
waitFor 30 "oscdump listening on UDP $rendererPort" rendererBound

declare -A expectedAddress
roll=20
for name in "${names[@]}"; do
    port="$(sed -nE 's/^input: OSC, listening on UDP port ([0-9]+) .*$/\1/p' "$work/$name.log" | head -n 1)"
    address="$(sed -nE 's/^messages: combined ypr (.*)$/\1/p' "$work/$name.log" | head -n 1)"
    [[ -n "$port" && -n "$address" ]] || { cat "$work/$name.log" >&2; fail "$name's bridge does not say its port and address"; }
    expectedAddress[$name]="$address $roll"
    oscsend 127.0.0.1 "$port" /bridge/ypr fff 30 0 "$roll"
    roll=$((-roll))
done

# Its address and roll, one line a message: "/adm/lis/1/ypr 20".
arrived() { awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^\//) { printf "%s %.0f\n", $i, $(i + 4); next } }' "$work/renderer.log"; }
allArrived()
{
    local name
    for name in "${names[@]}"; do
        arrived | grep -qxF "${expectedAddress[$name]}" || return 1
    done
}
waitFor 30 "each listener's sample at the renderer" allArrived
[[ "$(arrived | wc -l)" == "${#names[@]}" ]] || { cat "$work/renderer.log" >&2; fail "the renderer got other messages than one a listener"; }

for name in "${names[@]}"; do
    kill -TERM "${bridgePid[$name]}"
    rc=0
    wait "${bridgePid[$name]}" || rc=$?
    ((rc == 0)) || { cat "$work/$name.log" >&2; fail "$name's bridge ended with exit $rc on SIGTERM, not 0"; }
    [[ "$(stat -c '%i %y' "$etc/$name.conf")" == "${settingsStamp[$name]}" ]] || fail "$name's bridge wrote its settings file"
done
echo "listeners: ${names[*]}, each with the unit's command line as user $uid: each sample reached its own address only; no settings written"
