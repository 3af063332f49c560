#!/usr/bin/env bash
# Installs what the build, the program and the tests need, from Debian's packages,
# and only what is missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-gtk-platformtheme qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libblkid-dev shared-mime-info btrfs-progs
  fonts-noto-cjk adwaita-icon-theme hicolor-icon-theme
  xvfb xauth locales
  fuse3 python3-fusepy
  ncdu gdu
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Japanese locale: thousands separators, date separators and the MIME
# comments follow it in the tests that ask for it.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 || echo "setup: could not generate ja_JP.UTF-8" >&2
fi
