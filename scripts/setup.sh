#!/usr/bin/env bash
# Installs every Debian package the application and its tests need. Idempotent.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build ccache git python3
  libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev
  libsdl2-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libdeflate-dev
  libplist-dev uuid-dev librlottie-dev libpulse-dev libcups2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xdotool x11-apps imagemagick xdg-utils ffmpeg util-linux
  fonts-lato fonts-linuxlibertine fonts-leckerli-one fonts-dancingscript fonts-comic-neue
  fonts-kaushanscript fonts-humor-sans fonts-dejavu-core fonts-roboto fonts-open-sans
  fonts-dkg-handwriting fonts-noto-core fonts-urw-base35 fonts-lobster fonts-kristi
  fonts-league-spartan fonts-ebgaramond fonts-cantarell fonts-inter fonts-quattrocento
  fonts-firacode fonts-breip fonts-beteckna fonts-levien-typoscript fonts-noto-color-emoji
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
