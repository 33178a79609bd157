#!/usr/bin/env bash
# The Windows program under Wine as a user runs it with OSC input: prepared
# settings beside the .exe, a click on "OSC", "/bridge/quat" samples in, the
# five configured messages out with the values the native end-to-end test
# expects (45 degrees about z: yaw -45, the quaternion as sent), then Reset
# makes that pose read zero; closing the window then quits.
# Usage: osc-end-to-end.sh WINE VANTOREL_EXE WORK_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-harness.sh"
# Below the range the system hands out to unbound sockets, so no other socket
# can be given it.
outputPort=27234
oscButton=(222 115)
resetButton=(222 310)

prepareProgram "$1" "$2" "$3"
writeSettings portListCB 0 quatsOscActive 1 quatsOscAddress /q quatsKey "qW, qX, qY, qZ" \
              rollOscActive 1 pitchOscActive 1 yawOscActive 1 rpyOscActive 1 \
              rollOscAddress /r pitchOscAddress /p yawOscAddress /y rpyOscAddress /ypr \
              rollOscMin -180 pitchOscMin -180 yawOscMin -180 rollOscMax 180 pitchOscMax 180 yawOscMax 180 \
              yprOrderCB 2 ipAddress 127.0.0.1 portNumber "$outputPort" loadSettingsFile 1

dump="$programFolder/dump.txt"
# Appending, so the test can empty the file while oscdump writes.
: > "$dump"
startOscDump "$outputPort" "$dump"

launchProgram
waitForWindow
oscListening()
{
    udpBound 8888
}
clickOnce 60 "the program listening on UDP 8888 after a click on OSC" "${oscButton[@]}" oscListening

# 45 degrees about z.
w=0.9238795 z=0.3826834

# latest ADDRESS: the arguments of the last message to ADDRESS.
latest()
{
    grep -E "(^| )$1 [a-z]+ " "$dump" | tail -n 1 | sed -E "s/(^|.* )${1//\//\\/} [a-z]+ //" || true
}

# near "A B ..." "X Y ...": every value within 1e-3 of its expectation.
near()
{
    awk -v got="$1" -v want="$2" 'BEGIN {
        n = split (got, g, " "); m = split (want, e, " ")
        if (n != m) exit 1
        for (i = 1; i <= n; ++i) { d = g[i] - e[i]; if (d > 1e-3 || d < -1e-3) exit 1 }
    }'
}

allFive()
{
    [[ -n "$(latest /q)" && -n "$(latest /r)" && -n "$(latest /p)" && -n "$(latest /y)" && -n "$(latest /ypr)" ]]
}

# Sent again until all five came: UDP promises no delivery.
sendUntilAllFive()
{
    oscsend 127.0.0.1 8888 /bridge/quat ffff "$w" 0 0 "$z"
    sleep 0.3
    allFive
}
waitFor 60 "the five messages for an OSC sample" sendUntilAllFive

expect()
{
    near "$(latest "$1")" "$2" || fail "$1 carried '$(latest "$1")', expected '$2' $3"
}
expect /q "$w 0 0 $z"
expect /r "0"
expect /p "0"
expect /y "-45"
expect /ypr "-45 0 0"

# After Reset the pose the tracker holds reads zero.
resetTakesEffect()
{
    : > "$dump"
    oscsend 127.0.0.1 8888 /bridge/quat ffff "$w" 0 0 "$z"
    sleep 0.3
    allFive && near "$(latest /y)" "0"
}
clickOnce 60 "yaw 0 after Reset" "${resetButton[@]}" resetTakesEffect
expect /q "1 0 0 0" "after Reset"
expect /ypr "0 0 0" "after Reset"

quitProgram
echo "OSC in, five messages out with the expected values, Reset zeroes the pose; closing quits"
