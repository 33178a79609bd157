#!/usr/bin/env bash
# The Windows program starts under Wine and shows its fixed 300 x 650 window.
# Usage: program-starts.sh WINE VANTOREL_EXE WORK_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-harness.sh"

startProgram "$1" "$2" "$3"
waitForWindow
size="$(windowSize)"
[[ "$size" == "300x650" ]] || fail "window size is $size, expected 300x650"
kill -0 "$programPid" 2> /dev/null || fail "the program ended on its own"
stopProgram
echo "the program started and showed its ${size} window"
