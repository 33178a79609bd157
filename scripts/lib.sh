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

# The ctest command of a test stage for the build tree $1, in the array
# ctestRun: finding no tests fails, and the results are kept for reportSkips.
ctestFor()
{
    # ctest takes the results' path from the tree it runs in.
    local results
    results="$(realpath -m "$1/test-results.xml")"
    rm -f "$results"
    # shellcheck disable=SC2034 # the calling script runs it
    ctestRun=(ctest --test-dir "$1" --output-on-failure --no-tests=error --output-junit "$results")
}

# Names every test that the runs in the build trees given skipped, with its
# reason: CTest's skips, and the cases skipped inside a test that runs many (a
# Windows executable, the isolated-network test). Fails when there is any,
# since the scripts refuse skips (VANTOREL_NO_SKIPS).
reportSkips()
{
    local dir results skipped=""
    for dir in "$@"; do
        results="$dir/test-results.xml"
        if [[ ! -f "$results" ]]; then
            skipped+="  (no results from $dir: its tests did not run)"$'\n'
            continue
        fi
        skipped+="$(awk -v tree="$(basename "$dir")" '
            function unescape(s)
            {
                gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
                gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
                return s
            }
            function attribute(line, key,    value)
            {
                value = line
                if (! sub(".*[ \t]" key "=\"", "", value))
                    return ""
                sub(/".*/, "", value)
                return unescape(value)
            }
            /<testcase / { name = attribute($0, "name"); status = attribute($0, "status"); why = reason = ""; cases = 0; next }
            /<skipped message="/ { why = attribute($0, "message") }
            afterSkipped { reason = unescape($0); afterSkipped = 0 }
            /: Skipped$/ { afterSkipped = 1 }
            /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ && $4 != name { print "  " name ": " $4 " (" tree "): " reason; ++cases }
            /<\/testcase>/ && (status == "notrun" || status == "disabled") && cases == 0 {
                print "  " name " (" tree "): " (reason != "" ? reason : status " " why)
            }
        ' "$results")"
        [[ -z "$skipped" || "$skipped" == *$'\n' ]] || skipped+=$'\n'
    done

    if [[ -z "$skipped" ]]; then
        echo "== $stepTag: skipped tests: none =="
        return 0
    fi
    echo "== $stepTag: skipped tests, which $scriptName refuses (VANTOREL_NO_SKIPS): =="
    printf '%s' "$skipped"
    return 1
}

# Runs the last ctest of a script, holding back its closing summary (from "NN%
# tests passed" on) until reportSkips has named the skips of the trees given
# after "--": CI reads ctest's closing lines, so they stay last. Fails when the
# tests or the skip report do.
lastTestsThenSkips()
{
    local trees=() rc=0 held
    while [[ "$1" != "--" ]]; do
        trees+=("$1")
        shift
    done
    shift
    held="$(mktemp)"
    "$@" 2>&1 | awk -v held="$held" '/^[0-9]+% tests passed, / { holding = 1 } holding { print > held; next } { print; fflush() }' || rc=1
    reportSkips "${trees[@]}" || rc=1
    echo
    cat "$held"
    rm -f "$held"
    return $rc
}
