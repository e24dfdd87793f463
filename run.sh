#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and the sample
# content, and starts the program (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")"
. deps/install.sh
skyline_install_packages

cmake --preset release >/dev/null
cmake --build --preset release

if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a build/release/bin/skyline "$@"
fi
exec build/release/bin/skyline "$@"
