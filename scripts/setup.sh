#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvel needs.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6svg6
  libyaml-dev libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev libpq-dev
  postgresql xvfb xauth xdotool fonts-dejavu-core sqlite3 libsqlite3-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${#missing[@]} Debian packages (a few minutes on a fresh machine): ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: updating the package lists" >&2
$SUDO apt-get update -qq
echo "setup: downloading and installing" >&2
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
echo "setup: done" >&2
