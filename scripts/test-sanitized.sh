#!/usr/bin/env bash
# The whole suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/: a memory error, a leak of ours
# or undefined behaviour fails the test that meets it, with its stack. The
# programs the end-to-end tests start are the sanitized ones and inherit the
# same options; the end-to-end tests of the window's behaviour are left to
# the normal pass (below). Run after scripts/test.sh, which installs what is missing.
#
# Leaks that system libraries keep until exit are suppressed by
# scripts/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# -O1 -g1: half the compiling of -O2 -g under the sanitizers, and stacks
# still name every function, file and line. The benchmarks are not tests:
# they are left out.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCOPELET_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE \
  >/dev/null
cmake --build build-asan --parallel "$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_summary=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:print_summary=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Every unit test, the command-line twin's end-to-end tests, and of the
# window's those that feed the program broken or cut bytes and check the
# wire: the sanitizers' ground. The build leaves out the end-to-end suites
# of the window's behaviour (tests/e2e/CMakeLists.txt), which the normal pass
# holds and which would double this pass's time.
ctest --test-dir build-asan --output-on-failure --timeout 600 -j "$(nproc)"
