#!/usr/bin/env bash
# Builds the programs Sarnith hands to end users (SETUP.EXE with the windows
# it carries, and the self-extractor stubs) twice from one commit: two fresh
# clones in two differently named folders, made at different times, built
# under different umasks, time zones and locales, one build folder inside the
# sources and one outside. Every program must come out byte for byte the same.
#
# Usage: reproducible-build.sh [COMMIT]   (default HEAD; uncommitted changes
# are not seen). Two full builds: slow, so not part of ./dev test.
set -euo pipefail

repo=$(git -C "$(dirname "$(readlink -f "$0")")" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/sarnith-repro-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The programs, as CMake targets and as the files they give in bin/; a target
# this commit does not have is left out.
candidates=(setup setup-windows extract extract-windows setup-windows-exe)

build_side() { # folder, build folder (relative to it or absolute), umask, TZ, LC_ALL
  local side=$1 build=$2
  mkdir -p "$side"
  git clone -q --no-checkout "$repo" "$side/src"
  git -C "$side/src" -c advice.detachedHead=false checkout -q "$commit"
  (
    cd "$side/src"
    umask "$3"
    export TZ=$4 LC_ALL=$5 CCACHE_DISABLE=1
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSARNITH_TESTS=OFF -DSARNITH_BENCH=OFF >/dev/null
    local available targets=()
    available=$(cmake --build "$build" --target help)
    for target in "${candidates[@]}"; do
      grep -q "^$target:" <<<"$available" && targets+=("$target")
    done
    echo "reproducible-build: building ${targets[*]} in $side" >&2
    cmake --build "$build" --target "${targets[@]}" >"$side/build.log" 2>&1 \
      || { tail -n 30 "$side/build.log" >&2; exit 1; }
    # The Windows programs, when the cross compiler is there: their own build
    # folder beside the first, their programs into the same bin/ as windows-NAME.
    if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
      echo "reproducible-build: building the Windows programs in $side" >&2
      cmake -S . -B "$build-windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x86_64.cmake" >/dev/null
      cmake --build "$build-windows" >>"$side/build.log" 2>&1 \
        || { tail -n 30 "$side/build.log" >&2; exit 1; }
      local program
      for program in "$build-windows"/bin/*.exe; do
        cp "$program" "$build/bin/windows-$(basename "$program")"
      done
    fi
  )
}

one="$work/one"
two="$work/second folder/deeper"
build_side "$one" build 022 UTC0 C.UTF-8
build_side "$two" "$work/second folder/out-of-tree" 077 XYZ-14 C
bin_one="$one/src/build/bin"
bin_two="$work/second folder/out-of-tree/bin"

status=0 compared=0
for file in "$bin_one"/*; do
  name=$(basename "$file")
  { [ -f "$file" ] && [ -x "$file" ]; } || continue
  if [ ! -f "$bin_two/$name" ]; then
    echo "reproducible-build: $name was built only once" >&2
    status=1
  elif cmp -s "$file" "$bin_two/$name"; then
    echo "same      $name ($(stat -c %s "$file") bytes, sha256 $(sha256sum <"$file" | cut -c1-16))"
  else
    echo "DIFFERENT $name" >&2
    cmp "$file" "$bin_two/$name" | head -n 1 >&2 || true
    status=1
  fi
  compared=$((compared + 1))
done
[ "$compared" -gt 0 ] || { echo "reproducible-build: nothing was built" >&2; exit 1; }
[ "$status" -eq 0 ] && echo "reproducible-build: $compared programs identical at $commit"
exit "$status"
