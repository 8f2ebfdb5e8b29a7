#!/usr/bin/env bash
# Builds Velmora Player on a fresh Debian 12 machine and starts it with the
# bundled demo karaoke service (under a virtual X display when there is none).
set -euo pipefail
cd "$(dirname "$0")"
source ./scripts/setup.sh
install_packages
build_fresh build

# The demo service on the player's default address. The player's login window
# opens its top page; log in there with the demo account shown on it.
./build/bin/velmora-demo-service --port 8931 &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/8931) 2>/dev/null && break
  sleep 0.1
done

if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bin/velmora-player
else
  ./build/bin/velmora-player
fi
