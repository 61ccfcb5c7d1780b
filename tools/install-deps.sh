#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing, and says which.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libfreetype-dev libfontconfig-dev libx11-dev
  libxext-dev libxtst-dev libxfixes-dev xvfb xclip
  libcups2-dev libcairo2-dev poppler-utils cups-daemon cups-client
  libgif-dev giflib-tools pngcheck hp2xx
  libjpeg62-turbo-dev libtiff-dev libwebp-dev libjpeg-turbo-progs libtiff-tools webp
  python3-gi gir1.2-gdkpixbuf-2.0 gir1.2-gtk-3.0 imagemagick gifsicle python3-pil ffmpeg libavcodec-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation locales
  xdg-utils desktop-file-utils shared-mime-info
  clang-format
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
