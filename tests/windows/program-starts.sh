#!/usr/bin/env bash
# The Windows program starts under Wine, shows its fixed 300 x 650 window and
# quits cleanly when its window is closed.
# Usage: program-starts.sh WINE VANTOREL_EXE WORK_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-harness.sh"

startProgram "$1" "$2" "$3"
waitForWindow
echo "window $programWindow is up"
size="$(windowSize)"
[[ "$size" == "300x650" ]] || fail "window size is $size, expected 300x650"
quitProgram
echo "the program showed its ${size} window and quit cleanly when closed"
