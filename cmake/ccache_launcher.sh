#!/bin/sh
# Compiler launcher: runs the compile given after the ccache program (the
# first argument) through it, with the project's cache settings wherever the
# environment does not set them: the cache in the user's cache folder, at
# most 5 GiB, and compiles that use a precompiled header (the tests' gtest
# header) cached too.
: "${CCACHE_DIR:=${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
: "${CCACHE_MAXSIZE:=5Gi}"
: "${CCACHE_SLOPPINESS:=pch_defines,time_macros}"
export CCACHE_DIR CCACHE_MAXSIZE CCACHE_SLOPPINESS
exec "$@"
