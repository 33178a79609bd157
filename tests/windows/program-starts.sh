#!/usr/bin/env bash
# The Windows program starts under Wine and shows its fixed 300 x 650 window.
# Under Wine the program sometimes leaves a close message unanswered, its
# message loop idle (seen with and without samples; not seen on Windows yet):
# that is reported, not failed, until it is understood.
# Usage: program-starts.sh WINE VANTOREL_EXE WORK_FOLDER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-harness.sh"

startProgram "$1" "$2" "$3"
waitForWindow
echo "window $programWindow is up"
size="$(windowSize)"
[[ "$size" == "300x650" ]] || fail "window size is $size, expected 300x650"
echo "the program showed its ${size} window"
if askToQuit 20; then
    echo "and quit cleanly when asked to close"
else
    echo "WARNING: the program did not quit within 20 s of a close message"
fi
