# shellcheck shell=bash
# Sourced by the package checks: waiting, reading presets and settings, and
# looking at the program's window the way a person would. Needs a display.

fail()
{
    echo "FAIL: $*" >&2
    exit 1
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

# presetValues PRESETS_XML ID: the attributes of preset ID as "key=value"
# lines, without ID and name.
presetValues()
{
    awk -v id="$2" 'BEGIN { RS = "/>" }
        $0 ~ "<preset[ \t\r\n]" && $0 ~ "[ \t\r\n]ID=\"" id "\"" {
            text = substr ($0, index ($0, "<preset"))
            while (match (text, /[A-Za-z]+="[^"]*"/)) {
                pair = substr (text, RSTART, RLENGTH)
                text = substr (text, RSTART + RLENGTH)
                key = substr (pair, 1, index (pair, "=") - 1)
                value = substr (pair, index (pair, "=") + 2)
                sub (/"$/, "", value)
                if (key != "ID" && key != "name") print key "=" value
            }
        }' "$1"
}

# presetCount PRESETS_XML: how many presets the file holds.
presetCount()
{
    grep -c '<preset[[:space:]]' "$1"
}

# settingsValue SETTINGS KEY: the stored text of one key.
settingsValue()
{
    sed -n "s/.*<VALUE name=\"$2\" val=\"\\([^\"]*\\)\".*/\\1/p" "$1" | tr -d '\r'
}

# windowsLineEndProblem FILE: says what keeps a text from having Windows line
# ends on every line (it is empty, or the first line that does not end in
# CR LF) and fails; says nothing for one whose every line ends in CR LF.
windowsLineEndProblem()
{
    local bare
    if [[ ! -s "$1" ]]; then
        echo "it is empty"
        return 1
    fi
    if bare="$(LC_ALL=C grep -n -m 1 -v $'\r$' "$1")"; then
        echo "line ${bare%%:*} does not end in CR LF: ${bare#*:}"
        return 1
    fi
    # A last line of CR with no LF after it.
    if [[ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' \n')" != 0a ]]; then
        echo "the last line does not end in CR LF"
        return 1
    fi
}

# settingsHoldPreset SETTINGS PRESETS_XML ID: true when the settings file
# holds every value preset ID sets.
settingsHoldPreset()
{
    [[ -f "$1" ]] || return 1
    local pair values
    values="$(presetValues "$2" "$3")"
    [[ -n "$values" ]] || fail "$2 has no preset $3"
    while IFS= read -r pair; do
        [[ "$(settingsValue "$1" "${pair%%=*}")" == "${pair#*=}" ]] || return 1
    done <<< "$values"
}

# visibleWindows PID: the visible X windows of a process, one id a line.
visibleWindows()
{
    xdotool search --all --onlyvisible --pid "$1" 2> /dev/null || true
}

findMainWindow()
{
    mainWindow="$(xdotool search --all --onlyvisible --pid "$programPid" --name '^Vantorel$' 2> /dev/null | head -n 1)"
    [[ -n "$mainWindow" ]]
}

# waitForMainWindow: sets mainWindow once the program's window shows.
waitForMainWindow()
{
    # A cold Wine on a loaded machine takes tens of seconds to show a window.
    waitFor 120 "the Vantorel window" findMainWindow
}

# shoot FILE: the main window as it shows now.
shoot()
{
    import -window "$mainWindow" "png:$1" 2> /dev/null
}

# windowPainted FILE: true once a shot of the whole 300 x 650 window shows
# the header, the bars and the footer painted (not the background only).
windowPainted()
{
    shoot "$1" || return 1
    [[ "$(identify -format '%wx%h' "$1" 2> /dev/null)" == "300x650" ]] || return 1
    local colours
    colours="$(convert "$1" -crop 300x650+0+0 +repage -unique-colors -format '%w' info: 2> /dev/null)"
    ((colours > 20))
}

# brandLetters FILE: how many letter-sized marks of the brand word's colour
# the header's brand rectangle (10, 0, 90, 38) holds. "velmora" drawn whole
# has seven; cut short to "velm..." it has four (the dots are too small).
brandLetters()
{
    convert "$1" -crop 90x38+10+0 +repage -fuzz 25% -fill black +opaque "#6580c8" \
            -fill white -opaque "#6580c8" -threshold 50% \
            -define connected-components:verbose=true -connected-components 8 null: 2> /dev/null \
        | awk 'NR > 1 && $NF == "srgb(255,255,255)" { split ($2, box, /[x+]/); if (box[2] >= 8) ++n }
               END { print n + 0 }'
}

# textRows FILE: how many lines of dark text on a light ground an image shows
# (a frame of 4 pixels around it left out).
textRows()
{
    convert "$1" -shave 4x4 -colorspace gray -threshold 50% -negate -scale '1x!' -threshold 0 \
            -depth 8 txt:- 2> /dev/null \
        | awk 'NR > 1 { ink = ($0 ~ /#FFFFFF|white/) } ink && ! previous { ++rows } { previous = ink } END { print rows + 0 }'
}

# openPresetList COUNT: opens the presets box and waits for its list, a window
# of its own as tall as its entries and showing COUNT lines of text (the edges
# of its shadow are windows too, narrow ones). Sets presetList and its size.
openPresetList()
{
    local before
    before="$(visibleWindows "$programPid")"
    xdotool mousemove --window "$mainWindow" 150 601 click 1
    xdotool mousemove --window "$mainWindow" 296 646
    presetList="" presetListWidth=0 presetListHeight=0
    findList()
    {
        local window WIDTH HEIGHT
        for window in $(comm -13 <(sort <<< "$before") <(visibleWindows "$programPid" | sort)); do
            eval "$(xdotool getwindowgeometry --shell "$window" 2> /dev/null | grep -E '^(WIDTH|HEIGHT)=')"
            if ((${HEIGHT:-0} >= 10 * $1 && ${WIDTH:-0} >= 100)); then
                presetList="$window" presetListWidth="$WIDTH" presetListHeight="$HEIGHT"
                presetListSeenAt="$EPOCHREALTIME"
                return 0
            fi
        done
        return 1
    }
    waitFor 30 "the list of $1 presets opening" findList "$1"
    local shot
    shot="$(mktemp --suffix .png)"
    listShowsAll()
    {
        import -window "$presetList" "png:$shot" 2> /dev/null && [[ "$(textRows "$shot")" == "$1" ]]
    }
    waitFor 30 "the list showing $1 presets" listShowsAll "$1"
    rm -f "$shot"
}

presetListClosed()
{
    ! visibleWindows "$programPid" | grep -qx "$presetList"
}

# closePresetList: a click beside the open list closes it, picking nothing.
# The list drops over the bottom of the window, so the click goes to the
# painted "Port List:" caption (10, 180, 135, 30), well above it.
closePresetList()
{
    local x=77 y=195 WIDTH HEIGHT X Y mainX mainY
    eval "$(xdotool getwindowgeometry --shell "$mainWindow" 2> /dev/null | grep -E '^(X|Y)=')"
    mainX="$X" mainY="$Y"
    eval "$(xdotool getwindowgeometry --shell "$presetList" 2> /dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    if ((mainX + x >= X && mainX + x < X + WIDTH && mainY + y >= Y && mainY + y < Y + HEIGHT)); then
        fail "the list of presets covers the point beside it ($x, $y of the window)"
    fi
    xdotool mousemove --window "$mainWindow" "$x" "$y" click 1
    waitFor 30 "the list of presets closing" presetListClosed
}

# pickFromList ID COUNT: clicks entry ID of the open list of COUNT presets,
# once. A list ignores a click in its first quarter second (JUCE's popup menu,
# so the click that opened it picks nothing): the click waits until the list
# has been on screen that long, and one the list then ignores fails the check.
pickFromList()
{
    waitFor 5 "the list of presets a quarter second old" presetListTakesClicks
    xdotool mousemove --window "$presetList" $((presetListWidth / 2)) \
                      $(((2 * $1 - 1) * presetListHeight / (2 * $2))) click 1
    xdotool mousemove --window "$mainWindow" 296 646
    waitFor 30 "the list of presets closing after one click on entry $1 of $2" presetListClosed
}

# presetListTakesClicks: true once the list has been on screen for a quarter
# second; it was made before it showed, so it is at least that old.
presetListTakesClicks()
{
    local now="$EPOCHREALTIME"
    awk -v now="${now/,/.}" -v seen="${presetListSeenAt/,/.}" 'BEGIN { exit ! (now - seen >= 0.25) }'
}

# programEnded: true once the program's process is gone (or a zombie).
programEnded()
{
    local state
    ! state="$(ps -o stat= -p "$programPid" 2> /dev/null)" || [[ "$state" == Z* ]]
}
