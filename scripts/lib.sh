# shellcheck shell=bash
# Sourced by the scripts here after their `set -euo pipefail`: the source
# root, the configure step the build trees share, and `step`, which names
# what runs now so that a failure says where it happened.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scriptName="scripts/$(basename "$0")"
stepTag="${stepTag:-$(basename "$0")}"
currentStep="setting up"

# Compiler cache hits across checkouts: paths inside the source tree are hashed
# relative to it, so a fresh clone elsewhere (as CI makes) reuses earlier builds.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

step()
{
    currentStep="$*"
    echo "== $stepTag: $* ($(date +%T)) =="
}

reportFailure()
{
    local rc=$?
    # A failure inside a $( ) fails its caller too: report it once, there.
    if [[ $BASHPID == "$$" ]]; then
        echo "$scriptName: step '$currentStep' failed (exit $rc)" >&2
    fi
}

# errtrace carries the trap into functions.
set -o errtrace
trap reportFailure ERR

# Configuring on every run costs a second or two when nothing changed, and it
# picks up what a glob finds anew or what a configure that stopped half-way
# left undone.
configure()
{
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

# builtProgram BUILD NAME: the path of the program NAME ("window" or "bridge")
# that the build tree BUILD made, as the build itself wrote it down
# (built-programs.txt, written when CMake generates the tree).
builtProgram()
{
    local list="$1/built-programs.txt" path
    path="$(sed -n "s/^$2=//p" "$list" 2>/dev/null | head -n 1)"
    if [[ -z "$path" ]]; then
        echo "$scriptName: $list names no $2 program: is $1 configured?" >&2
        return 1
    fi
    if [[ ! -x "$path" ]]; then
        echo "$scriptName: the $2 program $path is not built" >&2
        return 1
    fi
    echo "$path"
}

# displayReachable: DISPLAY is set and an X server answers on it. A variable
# left behind (an ssh session whose forwarded display is gone) is not enough.
displayReachable()
{
    [[ -n "${DISPLAY:-}" ]] && timeout 10 xdpyinfo > /dev/null 2>&1
}
