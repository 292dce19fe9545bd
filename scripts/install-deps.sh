#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running need.
# Idempotent: does nothing when everything is present. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ca-certificates curl ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  qcoro-qt6-dev qtkeychain-qt6-dev
  libpq-dev postgresql-15 postgresql-contrib
  libcpp-httplib-dev libboost1.74-dev nlohmann-json3-dev libssl-dev
  fonts-manrope fonts-material-design-icons-iconfont
  libgl-dev libxkbcommon-dev
  xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
