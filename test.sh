#!/usr/bin/env bash
# Installs what is missing, builds the test configurations and runs the tests
# through ctest.
#   ./test.sh          both runs below, in this order
#   ./test.sh asan     AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   ./test.sh tsan     ThreadSanitizer, the tests labelled "threaded"
set -euo pipefail
cd "$(dirname "$0")"
. deps/install.sh
skyline_install_packages

case "${1:-all}" in
    all) presets=(test tsan) ;;
    asan) presets=(test) ;;
    tsan) presets=(tsan) ;;
    *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac

# Window tests need a display: give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for n in $(seq 90 140); do
        [ -e "/tmp/.X${n}-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
        export DISPLAY=":$n"
        break
    done
fi

jobs="$(nproc)"
for preset in "${presets[@]}"; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    if [ "$preset" = tsan ]; then
        # ThreadSanitizer runs only the threaded tests: build just those.
        cmake --build --preset "$preset" -j "$jobs" --target threaded_tests
    else
        cmake --build --preset "$preset" -j "$jobs"
    fi
    ctest --preset "$preset" -j "$jobs"
done
