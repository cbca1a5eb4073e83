#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Tessaly needs to build, run and test.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxlsxwriter-dev libminizip-dev zlib1g-dev libzstd-dev libssl-dev
    # run: the PDF text converter (and pdftoppm, which renders scanned pages)
    # with its encoding data for Chinese, Japanese and Korean fonts,
    # qpdf, which opens password-protected files, fonts for the window, the
    # SQLite driver of Qt SQL for the text cache's index, and Tesseract with
    # its English data for reading scanned pages
    poppler-utils poppler-data qpdf fonts-dejavu-core fonts-liberation xdg-utils libqt6sql6-sqlite
    tesseract-ocr tesseract-ocr-eng
    # tests: a real X server for the window test, tools that read back exports
    xvfb xauth unzip
    # the real-window journey: clicks, screenshots, the clipboard, and a
    # second recognition language to pick
    xdotool imagemagick xclip x11-utils tesseract-ocr-deu
    # the format and lint checks
    clang-format clang-tidy
    # packaging: the .deb and a check of its menu entry
    dpkg-dev desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
