#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole suite. Run it before ending work on players, sockets or
# threads; a leak in our code fails like any other report (leaks inside the
# system's graphics, font and sound libraries are listed in lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/setup.sh
install_packages
build_fresh build-sanitize -DVELMORA_SANITIZE=ON
# Libraries unloaded before the leak check would leave their frames unnamed.
gcc -shared -fPIC -o build-sanitize/keep-libraries-loaded.so scripts/keep-libraries-loaded.c
export LD_PRELOAD=$PWD/build-sanitize/keep-libraries-loaded.so
# The browser engine frees some of its own objects with a mismatched size.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
cd build-sanitize
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(test_jobs)" "$@"
