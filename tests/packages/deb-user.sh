# shellcheck shell=bash
# Run by deb.sh as the ordinary user, in their home folder, on a virtual
# display: the installed program as they would start it from a shell.
# Usage: deb-user.sh FOLDER_WITH_HARNESS
set -euo pipefail
source "$1/harness.sh"
presets=/usr/share/vantorel/presets.xml
settings="$HOME/.config/Vantorel/VantorelSettings.conf"
shot="$(mktemp --suffix .png)"

Vantorel > "$HOME/vantorel.log" 2>&1 &
programPid=$!
trap 'kill -KILL "$programPid" 2> /dev/null || true; rm -f "$shot"' EXIT

waitForMainWindow
xdotool mousemove --window "$mainWindow" 296 646
waitFor 60 "the window painted" windowPainted "$shot"

# The first start applies preset 1 from the installed presets and saves it.
waitFor 30 "preset 1 saved in $settings" settingsHoldPreset "$settings" "$presets" 1
letters="$(brandLetters "$shot")"
[[ "$letters" == 7 ]] || fail "the brand word shows $letters letters, not the 7 of \"velmora\""

# The presets are listed: the box's list shows them all, and picking the
# second changes the saved settings.
count="$(presetCount "$presets")"
openPresetList "$count"
pickFromList 2 "$count"
waitFor 30 "preset 2 saved after picking it" settingsHoldPreset "$settings" "$presets" 2

# Quit as a service manager or the desktop's session end asks it to.
kill -TERM "$programPid"
waitFor 30 "the program quitting" programEnded
code=0
wait "$programPid" || code=$?
[[ "$code" == 0 ]] || fail "the program ended with exit code $code: $(cat "$HOME/vantorel.log")"
trap 'rm -f "$shot"' EXIT
echo "as $(id -un) from $PWD: presets found and listed, preset 1 then 2 saved in $settings, \"velmora\" whole, quit cleanly"
