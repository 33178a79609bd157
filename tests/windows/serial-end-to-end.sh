#!/usr/bin/env bash
# The Windows program reads a head tracker on a COM port, under Wine, as a
# user runs it: the port is in the list under its "COM5" name, Connect opens
# it, and every line the tracker writes comes out as one quaternion message,
# in order, none lost, none corrupted. Run inside com-pair.sh, whose pair puts
# the tracker's end at PORTS/com6.
# Usage: serial-end-to-end.sh WINE VANTOREL_EXE LIST_COM_PORTS_EXE PORTS WORK_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-harness.sh"
wine="$1" exe="$2" lister="$3" ports="$4" folder="$5"
# Below the range the system hands out to unbound sockets, so no other socket
# can be given it.
outputPort=27233
connectButton=(222 155)

prepareProgram "$wine" "$exe" "$folder"

# The port box lists the ports in table order; settings name the selection by
# its position (item IDs count from 1).
mapfile -t names < <("$wine" "$lister" | tr -d '\r')
portId=0
for i in "${!names[@]}"; do
    [[ "${names[$i]}" == "COM5" ]] && portId=$((i + 1))
done
((portId > 0)) || fail "COM5 is not among the listed ports: ${names[*]}"

# Serial input on COM5, only the quaternion message, components as they come.
settings=(portListCB "$portId" quatsOscActive 1 quatsOscAddress /q quatsKey "qW, qX, qY, qZ"
          rollOscActive 0 pitchOscActive 0 yawOscActive 0 rpyOscActive 0
          rollOscAddress /r pitchOscAddress /p yawOscAddress /y rpyOscAddress /ypr
          rollOscMin -180 pitchOscMin -180 yawOscMin -180 rollOscMax 180 pitchOscMax 180 yawOscMax 180
          yprOrderCB 1 ipAddress 127.0.0.1 portNumber "$outputPort" loadSettingsFile 1)
writeSettings "${settings[@]}"

: > "$folder/dump.txt"
startOscDump "$outputPort" "$folder/dump.txt"

launchProgram
waitForWindow
click "${connectButton[@]}"

exec 3> "$ports/com6"
received()
{
    grep -cE '(^| )/q ' "$folder/dump.txt" || true
}
probeArrived()
{
    printf '1,0,0,0\n' >&3
    sleep 0.2
    (($(received) > 0))
}
waitFor 60 "a first sample through COM5 after Connect" probeArrived
sleep 0.5
before="$(received)"

# The tracker emulator: 300 lines at 100 lines a second, mixed line ends.
lineCount=300
awk -v n="$lineCount" 'BEGIN { srand (20261215); for (i = 0; i < n; ++i)
    printf "%.4f,%.4f,%.4f,%.4f\n", 2 * rand() - 1, 2 * rand() - 1, 2 * rand() - 1, 2 * rand() - 1 }' \
    > "$folder/lines.txt"
lineEnd=$'\n'
while IFS= read -r line; do
    printf '%s%s' "$line" "$lineEnd" >&3
    [[ "$lineEnd" == $'\n' ]] && lineEnd=$'\r\n' || lineEnd=$'\n'
    sleep 0.01
done < "$folder/lines.txt"

allArrived()
{
    (($(received) >= before + lineCount))
}
waitFor 60 "all $lineCount samples at the OSC output (got $(($(received) - before)))" allArrived
sleep 0.5
after="$(received)"
((after == before + lineCount)) || fail "$((after - before)) messages for $lineCount lines"

# Each message is its line's quaternion, normalised.
grep -E '(^| )/q ' "$folder/dump.txt" | tail -n "$lineCount" | sed -E 's/(^|.* )\/q [a-z]+ //' > "$folder/got.txt"
paste -d ' ' "$folder/lines.txt" "$folder/got.txt" | awk -F '[ ,]' '
    {
        norm = sqrt ($1 * $1 + $2 * $2 + $3 * $3 + $4 * $4)
        for (k = 1; k <= 4; ++k)
        {
            d = $k / norm - $(k + 4)
            if (d > 1e-5 || d < -1e-5)
            {
                printf "line %d: sent %s,%s,%s,%s, got %s %s %s %s\n", NR, $1, $2, $3, $4, $5, $6, $7, $8
                bad = 1
                break
            }
        }
    }
    END { exit bad }' || fail "samples arrived corrupted"

exec 3>&-
quitProgram
echo "COM5 (item $portId of ${names[*]}): $lineCount tracker lines became $lineCount samples"
