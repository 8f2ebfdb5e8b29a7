# Shared by run.sh and test.sh: the Debian packages the build needs, a fresh
# build and a kept one.
PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev
  libmpv-dev libcurl4-openssl-dev zlib1g-dev libsqlite3-dev
  ffmpeg xvfb xauth fonts-noto-cjk tzdata libxtst-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  fi
}

# build_fresh DIR [cmake options…] [-- build targets…]: a new DIR every time.
build_fresh() {
  rm -rf "$1"
  build_kept "$@"
}

# build_kept DIR [cmake options…] [-- build targets…]: configures DIR only the
# first time, with the options (later the build itself re-runs CMake when a
# CMakeLists.txt changes), and builds what changed since the last build.
build_kept() {
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
  fi
  local jobs=${BUILD_JOBS:-$(nproc)}
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

test_jobs() {
  # Tests with real players and downloads are heavy; half the cores, at least 1.
  local n=$(( $(nproc) / 2 ))
  [ "$n" -ge 1 ] || n=1
  echo "$n"
}
