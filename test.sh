#!/usr/bin/env bash
# Builds Velmora Player from scratch on a fresh Debian 12 machine and runs every
# test under a virtual X display; then builds the tests without windows and the
# fuzz corpus replays a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them. Exit code = the tests' result.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/setup.sh
install_packages
build_fresh build
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(test_jobs)")

build_fresh build-sanitize-base -DVELMORA_SANITIZE=ON -- velmora_base_checks
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
cd build-sanitize-base
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -L base -j "$(test_jobs)"
