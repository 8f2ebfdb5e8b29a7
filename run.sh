#!/usr/bin/env bash
# Builds Velmora Player on a fresh Debian 12 machine and starts it (under a
# virtual X display when there is none).
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/setup.sh
install_packages
build_fresh build
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bin/velmora-player
fi
exec ./build/bin/velmora-player
