#!/usr/bin/env bash
# The headless bridge's systemd template unit as the build installs it: the
# bridge's own install rules into a folder of the check's own, then
# systemd-analyze verify on the template and on an instance of it, which must
# say nothing. (tests/packages/deb.sh does the same on the installed package.)
# Usage: unit-verify.sh BUILD_DIR
set -euo pipefail
build="$1"

if ! command -v systemd-analyze > /dev/null; then
    echo "systemd-analyze is not installed (Debian package systemd, scripts/packages-test.txt)" >&2
    if [[ -n "${VANTOREL_NO_SKIPS:-}" && "${VANTOREL_NO_SKIPS}" != 0 ]]; then
        exit 1
    fi
    echo "SKIPPED"
    exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -DCMAKE_INSTALL_PREFIX="$work/usr" -P "$build/programs/headless/cmake_install.cmake" > "$work/install.log" \
    || { cat "$work/install.log" >&2; exit 1; }
unit="$work/usr/lib/systemd/system/vantorel-bridge@.service"
[[ -f "$unit" ]] || { echo "the install put no $unit" >&2; exit 1; }
grep -qxF "ExecStart=$work/usr/bin/vantorel-bridge --settings /etc/vantorel/%i.conf" "$unit" \
    || { echo "the unit does not start the installed bridge with /etc/vantorel/NAME.conf:" >&2; grep ExecStart "$unit" >&2; exit 1; }
said="$(systemd-analyze verify "$unit" "$(dirname "$unit")/vantorel-bridge@alice.service" 2>&1)" \
    || { echo "systemd-analyze verify failed: $said" >&2; exit 1; }
[[ -z "$said" ]] || { echo "systemd-analyze verify says: $said" >&2; exit 1; }
echo "systemd-analyze verify finds nothing to say on the installed vantorel-bridge@.service"
