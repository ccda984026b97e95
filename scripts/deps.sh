#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libqt6sql6-mysql
  libgl-dev libglx-dev libegl-dev
  libjpeg-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc unixodbc-dev odbc-postgresql tdsodbc
  postgresql mariadb-server
  fontconfig fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei fonts-liberation fonts-dejavu-core
  qt6-translations-l10n
  xvfb xauth poppler-utils strace unzip
  libcups2-dev cups cups-daemon cups-client ghostscript
  zlib1g-dev libreoffice-calc-nogui libreoffice-writer-nogui
  libharfbuzz-dev libfontconfig-dev libdeflate-dev libicu-dev
  libmimalloc-dev
  dpkg-dev desktop-file-utils shared-mime-info man-db
  python3
  qt6-svg-dev libwmf-dev libemf2svg-dev
  python3-openpyxl chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
