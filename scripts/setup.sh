#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build, test and show the
# program (only what is missing, with apt-get), then configures and builds
# into build/. Safe to run again.
#
#   scripts/setup.sh [TARGET...]   builds only the named targets (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config lld
  qt6-base-dev qt6-charts-dev qt6-serialport-dev libqt6opengl6-dev qt6-qpa-plugins
  libbenchmark-dev clang libclang-rt-14-dev libkissfft-dev
  xvfb xauth xdotool x11-utils libx11-dev imagemagick fonts-ipafont-gothic
  libqt6svg6 valgrind dpkg-dev file
  gcc-avr avr-libc simavr libsimavr-dev libsimavrparts1
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# -O2 -g1: the code of -O2 -g, and stacks that still name every function,
# file and line, for a quarter less compiling (a build of one's own for a
# debugger keeps CMake's -O2 -g).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
