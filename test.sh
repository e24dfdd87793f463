#!/usr/bin/env bash
# Installs what is missing, builds the test configurations and runs the tests
# through ctest, then prints the wall time of each phase.
#   ./test.sh          both runs below, in this order
#   ./test.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   ./test.sh tsan     ThreadSanitizer, the tests labelled "threaded"
set -euo pipefail
cd "$(dirname "$0")"

# Phase timing: `phase <name> <command>...` runs the command and records its
# wall time; the table is printed on exit, also when a phase failed.
phase_names=()
phase_times=()
phase() {
    local name="$1" start=$SECONDS status=0
    shift
    "$@" || status=$?
    phase_names+=("$name")
    phase_times+=($((SECONDS - start)))
    return $status
}
xvfb_pid=""
on_exit() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ ${#phase_names[@]} -eq 0 ] && return
    echo "== phase times (wall)"
    local i
    for i in "${!phase_names[@]}"; do
        printf '  %-16s %3d:%02d\n' "${phase_names[$i]}" $((phase_times[i] / 60)) $((phase_times[i] % 60))
    done
}
trap on_exit EXIT

case "${1:-all}" in
    all) presets=(test tsan) ;;
    asan) presets=(test) ;;
    tsan) presets=(tsan) ;;
    *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac

. deps/install.sh
phase install skyline_install_packages

# Window tests need a display: give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for n in $(seq 90 140); do
        [ -e "/tmp/.X${n}-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        break
    done
fi

jobs="$(nproc)"
for preset in "${presets[@]}"; do
    echo "== $preset"
    phase "$preset configure" cmake --preset "$preset" >/dev/null
    if [ "$preset" = tsan ]; then
        # ThreadSanitizer runs only the threaded tests: build just those.
        phase "$preset build" cmake --build --preset "$preset" -j "$jobs" --target threaded_tests
    else
        phase "$preset build" cmake --build --preset "$preset" -j "$jobs"
    fi
    phase "$preset tests" ctest --preset "$preset" -j "$jobs"
done
