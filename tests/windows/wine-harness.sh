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
    exit 1
}

# startProgram WINE EXE FOLDER: copies the program into FOLDER (emptied first)
# and starts it there; sets programPid.
startProgram()
{
    local wine="$1" exe="$2" folder="$3"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$exe" "$folder/"
    (cd "$folder" && exec "$wine" "./$(basename "$exe")") > "$folder/program.log" 2>&1 &
    programPid=$!
    harnessPids+=("$programPid")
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
    programWindow="$(xdotool search --onlyvisible --name '^Vantorel$' 2> /dev/null | head -n 1)"
    [[ -n "$programWindow" ]]
}

# waitForWindow: waits for the program's visible window; sets programWindow.
waitForWindow()
{
    # A cold Wine on a loaded machine takes tens of seconds to show a window.
    waitFor 90 "the Vantorel window" findWindow
}

# windowSize: prints the window's inner size as WIDTHxHEIGHT.
windowSize()
{
    xdotool getwindowgeometry "$programWindow" | sed -n 's/.*Geometry: *//p'
}

stopProgram()
{
    kill "$programPid" 2> /dev/null || true
    wait "$programPid" 2> /dev/null || true
}
