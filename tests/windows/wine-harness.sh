# Sourced by the Wine test scripts: runs the Windows program as a user would,
# from a folder of its own (its settings file lives beside the .exe), on the
# display that scripts/test-windows provides.
#
# Only processes started here are stopped, by their id: other tests may be
# running in the same Wine prefix at the same time, so never wineserver -k.

: "${WINEPREFIX:?the Wine tests run through scripts/test-windows, which sets up the prefix}"
: "${DISPLAY:?the Wine tests need a display (scripts/test-windows starts Xvfb)}"

harnessPids=()

harnessCleanup()
{
    local pid
    for pid in "${harnessPids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${harnessPids[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
}
trap harnessCleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    reportState >&2
    exit 1
}

# reportState: what a failure needs to be understood from the log alone.
reportState()
{
    if [[ -n "${programPid:-}" ]]; then
        isRunning "$programPid" && echo "the program is running" || echo "the program is not running"
    fi
    if [[ -n "${programFolder:-}" && -s "$programFolder/program.log" ]]; then
        echo "the program's output (last lines):"
        tail -n 20 "$programFolder/program.log"
    fi
    echo "UDP ports bound on this machine: $(udpPortsBound | tr '\n' ' ')"
    if [[ -n "${programWindow:-}" ]]; then
        echo "the window's size: $(windowSize)"
    fi
    if [[ -n "${programWindow:-}" && -n "${programFolder:-}" ]] \
       && import -window "$programWindow" "$programFolder/failure.png" 2> /dev/null; then
        echo "the window as it was: $programFolder/failure.png"
    fi
}

# udpPortsBound: the local port of every UDP socket, IPv4 and IPv6, one a line.
udpPortsBound()
{
    local table hex
    for table in /proc/net/udp /proc/net/udp6; do
        if [[ -r "$table" ]]; then
            awk 'NR > 1 { n = split ($2, a, ":"); print a[n] }' "$table"
        fi
    done | while read -r hex; do
        echo $((16#$hex))
    done | sort -nu
}

# udpBound PORT: true while some socket on this machine holds UDP PORT.
udpBound()
{
    local ports
    ports=" $(udpPortsBound | tr '\n' ' ')"
    [[ "$ports" == *" $1 "* ]]
}

# startOscDump PORT FILE: liblo's oscdump appends what reaches UDP PORT to FILE;
# returns once it listens, and fails at once if it could not bind.
startOscDump()
{
    oscdump -L "$1" >> "$2" 2> "$2.errors" &
    oscDumpPid=$!
    harnessPids+=("$oscDumpPid")
    waitFor 20 "oscdump listening on UDP $1" oscDumpListening "$1" "$2.errors"
}

oscDumpListening()
{
    isRunning "$oscDumpPid" || fail "oscdump ended: $(cat "$2")"
    udpBound "$1"
}

# clickOnce SECONDS WHAT X Y COMMAND...: clicks X Y once, then waits for
# COMMAND to succeed. The window is ready for it once waitForWindow returned
# (at its size and painted), so a click it misses is not made again, which
# would hide the miss: the test fails, saying what the clicked place showed
# before the click and after the wait.
clickOnce()
{
    local seconds="$1" what="$2" x="$3" y="$4"
    shift 4
    local before
    before="$(pixelAt "$x" "$y")"
    click "$x" "$y"
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            local after
            after="$(pixelAt "$x" "$y")"
            fail "$what: not within ${seconds} s of one click at ($x, $y), where the window showed" \
                 "$before before the click and $after now$([[ "$before" == "$after" ]] && echo ": the click changed nothing there")"
        fi
        sleep 0.2
    done
}

# pixelAt X Y: the colour the window shows at X Y now.
pixelAt()
{
    import -window "$programWindow" -crop "1x1+$1+$2" +repage -depth 8 -format '%[hex:p{0,0}]' info: 2> /dev/null || echo "no picture"
}

# prepareProgram WINE EXE FOLDER: copies the program into FOLDER (emptied
# first), where a test may put its settings before launchProgram starts it.
prepareProgram()
{
    programWine="$1"
    programFolder="$3"
    programExe="$(basename "$2")"
    rm -rf "$programFolder"
    mkdir -p "$programFolder"
    cp "$2" "$programFolder/"
}

# launchProgram: starts the prepared program from its folder; sets programPid.
launchProgram()
{
    (cd "$programFolder" && exec "$programWine" "./$programExe") > "$programFolder/program.log" 2>&1 &
    programPid=$!
    harnessPids+=("$programPid")
}

# startProgram WINE EXE FOLDER: prepareProgram and launchProgram in one.
startProgram()
{
    prepareProgram "$@"
    launchProgram
}

# waitFor SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
waitFor()
{
    local seconds="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            fail "$what: not within ${seconds} s"
        fi
        sleep 0.2
    done
}

findWindow()
{
    programWindow="$(xdotool search --all --onlyvisible --pid "$programPid" --name '^Vantorel$' 2> /dev/null | head -n 1)"
    [[ -n "$programWindow" ]]
}

# waitForWindow: waits for the program's visible window and for it to be
# ready for input; sets programWindow. Wine maps the window before it has its
# size and its first paint, and a click then is lost.
waitForWindow()
{
    # A cold Wine on a loaded machine takes tens of seconds to show a window.
    waitFor 90 "the Vantorel window" findWindow
    waitFor 60 "the Vantorel window at 300x650 and painted" windowReady
}

# windowReady: true once the window is at its final size and a picture of it
# shows the header, the bars and the footer painted (not the background only).
windowReady()
{
    [[ "$(windowSize)" == "300x650" ]] || return 1
    local colours
    colours="$(import -window "$programWindow" -format '%k' info: 2> /dev/null)"
    ((${colours:-0} > 20))
}

# click X Y: clicks a point of the window's content, then parks the pointer
# in the footer, where hovering changes nothing.
click()
{
    xdotool mousemove --window "$programWindow" "$1" "$2" click 1
    xdotool mousemove --window "$programWindow" 296 646
}

# windowSize: prints the window's inner size as WIDTHxHEIGHT.
windowSize()
{
    xdotool getwindowgeometry "$programWindow" | sed -n 's/.*Geometry: *//p'
}

# isRunning PID: true while the process runs (an ended, unwaited one is not).
isRunning()
{
    local state
    state="$(ps -o stat= -p "$1" 2> /dev/null)" && [[ "$state" != Z* ]]
}

# writeSettings KEY VALUE...: the settings file beside the prepared program.
writeSettings()
{
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        while (($# >= 2)); do
            echo "  <VALUE name=\"$1\" val=\"$2\"/>"
            shift 2
        done
        echo '</PROPERTIES>'
    } > "$programFolder/VantorelSettings.conf"
}

# quitProgram: closes the program's window as its close button does and
# expects the program to end by itself with exit code 0.
quitProgram()
{
    # Not taskkill: it posts WM_CLOSE to every top-level window of the process,
    # JUCE's invisible message window too, whose default handling destroys
    # it; the posted messages JUCE dispatches through it, its quit message
    # among them, are then lost and the program idles in GetMessageW. The close
    # button closes the visible window only.
    "$programWine" "${VANTOREL_CLOSE_WINDOW:?set by CTest}" Vantorel || fail "no Vantorel window to close"
    waitFor 60 "the program quitting when its window is closed" programEnded
    local code=0
    wait "$programPid" || code=$?
    [[ "$code" == 0 ]] || fail "the program ended with exit code $code"
}

programEnded()
{
    ! isRunning "$programPid"
}
