#!/usr/bin/env bash
# The Windows zip as a person gets it. What it holds (four files, an .exe that
# needs no DLL of its own); unpacked into an empty folder and started under
# Wine from another folder: it finds the presets beside itself, applies preset
# 1 on its first start and saves it beside itself, lists the presets, shows
# the brand word whole and quits when its window is closed.
# Usage: zip.sh ZIP   (Wine prefix: $WINEPREFIX, else build-win/wine, made
# when missing; closes the window with build-win's close_window.exe)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/harness.sh"
zip="$(realpath "$1")"
winBuild="${VANTOREL_WIN_BUILD_DIR:-$root/build-win}"
# Where the Windows build put it, as the build wrote it down.
closeWindow="${VANTOREL_CLOSE_WINDOW:-$(sed -n 's/^close-window=//p' "$winBuild/built-programs.txt" 2>/dev/null || true)}"

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$@"
fi

export WINEPREFIX="${WINEPREFIX:-$winBuild/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"   # a crash ends the program at once
[[ -n "$closeWindow" && -f "$closeWindow" ]] \
    || fail "no close_window.exe in $winBuild: build the Windows tests first (scripts/test-windows build)"

work="$(mktemp -d)"
programPid=""
cleanup()
{
    [[ -n "$programPid" ]] && kill -KILL "$programPid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# What the zip holds: one folder with the five files, nothing else.
version="$(sed -nE 's/^project \(Vantorel VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")"
top="Vantorel-$version-windows-x64"
unzip -Z1 "$zip" | grep -v '/$' | sort > "$work/contents"
printf '%s\n' "$top/LICENSE.txt" "$top/README.txt" "$top/Vantorel.exe" "$top/presets.xml" "$top/trackers.xml" | sort > "$work/expected"
diff -u "$work/expected" "$work/contents" > "$work/contents.diff" \
    || fail "the zip does not hold exactly the five files: $(cat "$work/contents.diff")"

# Unpacked into an empty folder, as a person does.
mkdir "$work/unpacked" "$work/elsewhere"
unzip -q "$zip" -d "$work/unpacked"
folder="$work/unpacked/$top"
dlls="$(x86_64-w64-mingw32-objdump -p "$folder/Vantorel.exe" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')"
[[ -n "$dlls" ]] || fail "cannot read the DLLs Vantorel.exe imports"
for dll in $dlls; do
    [[ ! "${dll,,}" =~ ^(lib|zlib) ]] || fail "Vantorel.exe needs $dll, which the zip does not hold"
done
cmp -s "$folder/presets.xml" "$root/resources/Resources/presets.xml" || fail "the zipped presets.xml is not the project's"
cmp -s "$folder/trackers.xml" "$root/resources/Resources/trackers.xml" || fail "the zipped trackers.xml is not the project's"
for text in README.txt LICENSE.txt; do
    problem="$(windowsLineEndProblem "$folder/$text")" || fail "$text lacks Windows line ends: $problem"
done
grep -qF '%APPDATA%\Vantorel' "$folder/README.txt" || fail "README.txt does not say where settings go when the folder is read-only"
grep -q "GNU GENERAL PUBLIC LICENSE" "$folder/LICENSE.txt" || fail "LICENSE.txt is not the licence"
echo "the zip holds $top with Vantorel.exe (imports only: $dlls), presets.xml, trackers.xml, README.txt and LICENSE.txt"

if [[ ! -d "$WINEPREFIX/drive_c" ]]; then
    echo "creating the Wine prefix $WINEPREFIX"
    wineboot -i > /dev/null 2>&1
fi

# Started from another folder, as a shortcut or a shell may start it.
(cd "$work/elsewhere" && exec wine "$folder/Vantorel.exe") > "$work/program.log" 2>&1 &
programPid=$!
waitForMainWindow
xdotool mousemove --window "$mainWindow" 296 646
shot="$work/window.png"
waitFor 60 "the window painted" windowPainted "$shot"
letters="$(brandLetters "$shot")"
[[ "$letters" == 7 ]] || { cp "$shot" "$work/../vantorel-zip-window.png" 2> /dev/null || true;
                           fail "the brand word shows $letters letters, not the 7 of \"velmora\""; }

# The presets beside the .exe: preset 1 applied and saved beside it.
settings="$folder/VantorelSettings.conf"
waitFor 60 "preset 1 saved in $settings" settingsHoldPreset "$settings" "$folder/presets.xml" 1
# The box's list shows them all. (Picking one is left to the Linux check:
# under Wine the program stops repainting soon after its first paint, and its
# list then takes no clicks.)
openPresetList "$(presetCount "$folder/presets.xml")"
closePresetList

# Closed as its close button closes it.
wine "$closeWindow" Vantorel > /dev/null 2>&1 || fail "no Vantorel window to close"
waitFor 60 "the program quitting when its window is closed" programEnded
code=0
wait "$programPid" || code=$?
programPid=""
[[ "$code" == 0 ]] || fail "the program ended with exit code $code: $(cat "$work/program.log")"
[[ -z "$(ls "$work/elsewhere")" ]] || fail "the program wrote into the folder it was started from: $(ls "$work/elsewhere")"
echo "unpacked and run under Wine: presets found and listed, preset 1 saved beside the .exe, \"velmora\" whole, closed cleanly"
