#!/usr/bin/env bash
# Builds Velmora Player on a fresh Debian 12 machine and starts it with the
# bundled demo karaoke service (under a virtual X display when there is none).
# The program alone (no tests) is built in a folder of its own that is kept:
# later starts rebuild only what changed. test.sh builds in build/ from scratch.
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/setup.sh
install_packages
build_kept build-run -DBUILD_TESTING=OFF

# The demo service on its default port, which is the player's default address.
# The player's login window opens its top page; log in there with the demo
# account shown on it. The service says "listening PORT" once it answers.
coproc service { exec ./build-run/bin/velmora-demo-service; }
trap 'kill "$service_PID" 2>/dev/null || true' EXIT
if ! read -r ready <&"${service[0]}" || [[ $ready != listening* ]]; then
  echo "The demo service did not start." >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ./build-run/bin/velmora-player
else
  ./build-run/bin/velmora-player
fi
