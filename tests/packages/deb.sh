#!/usr/bin/env bash
# The Debian package as a person gets it. What it holds; apt-get install; the
# installed program started by an ordinary user from their home folder on a
# virtual display: it finds the installed presets, applies preset 1 on its
# first start and saves it in that user's settings, lists the presets for
# picking, shows the brand word whole and quits cleanly; apt-get remove then
# leaves none of the package's files behind. The headless bridge's systemd unit:
# installed, verified by systemd-analyze, and README.md's two listeners set up
# and run with its command line (deb-listeners.sh).
# Usage (as root): deb.sh DEB
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/harness.sh"
deb="$(realpath "$1")"
user="vantorel-check"

[[ $(id -u) -eq 0 ]] || fail "installing a package needs root"
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)

work="$(mktemp -d)"
chmod 755 "$work"
createdUser=0
installed=0
cleanup()
{
    if ((installed)); then
        "${apt[@]}" remove vantorel > /dev/null 2>&1 || true
    fi
    if ((createdUser)); then
        userdel -r "$user" 2> /dev/null || echo "warning: could not remove the user $user" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# What the package holds.
version="$(sed -nE 's/^project \(Vantorel VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")"
[[ "$(dpkg-deb -f "$deb" Package)" == "vantorel" ]] || fail "the package is not named vantorel"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] \
    || fail "package version $(dpkg-deb -f "$deb" Version), the project's is $version"
depends="$(dpkg-deb -f "$deb" Depends)"
# libc6 with a version comes from dpkg-shlibdeps; X11 is opened at run time.
# libasound2: both programs read MIDI trackers through ALSA's sequencer.
for dependency in "libc6 (>= " "libfreetype6" "libgl1" "libx11-6" "libxext6" "libasound2"; do
    [[ "$depends" == *"$dependency"* ]] || fail "Depends lacks $dependency: $depends"
done

# The headless bridge's systemd template unit, where Debian 12's systemd looks.
bridgeUnit="/usr/lib/systemd/system/vantorel-bridge@.service"
dpkg-deb -c "$deb" | awk '{ print substr ($6, 2) }' > "$work/contents"
for path in /usr/bin/Vantorel /usr/share/vantorel/presets.xml /usr/share/vantorel/trackers.xml /usr/share/applications/vantorel.desktop \
            /usr/share/icons/hicolor/scalable/apps/vantorel.svg /usr/share/doc/vantorel/README \
            /usr/share/doc/vantorel/copyright /usr/bin/vantorel-bridge "$bridgeUnit"; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
# Nothing outside the program's places (more programs may join /usr/bin).
unexpected="$(grep -vE '^/usr/(bin/.*|share/vantorel/.*|share/doc/vantorel/.*|share/applications/vantorel\.desktop|share/icons/.*|share/.*/|bin/|share/|lib/systemd/system/vantorel-bridge@\.service|lib/(systemd/(system/)?)?|)$' "$work/contents" || true)"
[[ -z "$unexpected" ]] || fail "unexpected files in the package: $unexpected"
dpkg-deb -x "$deb" "$work/unpacked"
# A release never takes MIDI devices a test drives (VANTOREL_TEST_MIDI is for test trees).
for program in Vantorel vantorel-bridge; do
    ! grep -q VANTOREL_TEST_MIDI_CONTROL "$work/unpacked/usr/bin/$program" \
        || fail "/usr/bin/$program was built with VANTOREL_TEST_MIDI (test-driven MIDI devices)"
done
cmp -s "$work/unpacked/usr/share/vantorel/presets.xml" "$root/resources/Resources/presets.xml" \
    || fail "the packaged presets.xml is not the project's"
cmp -s "$work/unpacked/usr/share/vantorel/trackers.xml" "$root/resources/Resources/trackers.xml" \
    || fail "the packaged trackers.xml is not the project's"
grep -qxF "Exec=/usr/bin/Vantorel" "$work/unpacked/usr/share/applications/vantorel.desktop" \
    || fail "the desktop entry does not start /usr/bin/Vantorel"
file "$work/unpacked/usr/bin/Vantorel" | grep -q ", stripped" || fail "the program is not stripped"
echo "the package holds the program, presets, desktop entry, icon and documents; Depends: $depends"

# Installed as a person installs it.
if dpkg-query -W -f '${Status}' vantorel 2> /dev/null | grep -q "ok installed"; then
    echo "removing the vantorel installed before this check"
    "${apt[@]}" remove vantorel > /dev/null
fi
installed=1
"${apt[@]}" install "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install"; }
# Each installed path with its kind, taken while it is there.
while IFS= read -r path; do
    [[ -z "$path" || "$path" == "/." ]] && continue
    if [[ -d "$path" && ! -L "$path" ]]; then echo "folder $path"; else echo "file $path"; fi
done < <(dpkg -L vantorel) > "$work/files"
command -v Vantorel > /dev/null || fail "Vantorel is not on the PATH after installing"

# The bridge's unit as systemd reads it, the template and an instance of it: no
# word from systemd-analyze is all well. No systemd runs here to start it, so
# README.md's listeners are then set up with its commands and run with the
# unit's own command line (deb-listeners.sh), in a network namespace of their own.
[[ -f "$bridgeUnit" ]] || fail "$bridgeUnit is not installed"
verified="$(systemd-analyze verify "$bridgeUnit" "$(dirname "$bridgeUnit")/vantorel-bridge@alice.service" 2>&1)" \
    || fail "systemd-analyze verify $bridgeUnit: $verified"
[[ -z "$verified" ]] || fail "systemd-analyze verify $bridgeUnit says: $verified"
echo "systemd-analyze verify finds nothing to say on $bridgeUnit"
unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$here/deb-listeners.sh" "$bridgeUnit" "$root/README.md" \
    || fail "README.md's listeners with the installed unit"

# An ordinary user with a home folder and no settings yet.
if ! id "$user" > /dev/null 2>&1; then
    useradd -m -s /bin/bash "$user"
    createdUser=1
fi
home="$(getent passwd "$user" | cut -d: -f6)"
rm -rf "$home/.config/Vantorel"
cp "$here/harness.sh" "$here/deb-user.sh" "$work/"
chmod 644 "$work/harness.sh" "$work/deb-user.sh"

echo "starting the installed program as $user from $home"
runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 bash -c 'cd "$HOME" && exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$1/deb-user.sh" "$1"' \
    deb-user "$work" || fail "the installed program as $user"

# Removed: none of the package's files stay, nor its own folders.
installed=0
"${apt[@]}" remove vantorel > "$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove"; }
if dpkg-query -W -f '${Status}' vantorel 2> /dev/null | grep -qv "not-installed"; then
    fail "after removing, dpkg still knows vantorel: $(dpkg-query -W -f '${Status}' vantorel)"
fi
left=()
while read -r kind path; do
    if [[ "$kind" == file ]]; then
        if [[ -e "$path" || -L "$path" ]]; then left+=("$path"); fi
    elif [[ -e "$path" ]] && ! dpkg -S "$path" > /dev/null 2>&1; then
        # A folder stays only while another package has it too.
        left+=("$path/")
    fi
done < "$work/files"
((${#left[@]} == 0)) || fail "left behind after removing: ${left[*]}"
echo "installed, ran as $user, removed: all $(grep -c '^file ' "$work/files") files of the package are gone"
