#!/usr/bin/env bash
# Builds Velmora Player from scratch on a fresh Debian 12 machine and runs every
# test under a virtual X display. Exit code = the tests' result.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/setup.sh
install_packages
build_fresh build
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(test_jobs)"
