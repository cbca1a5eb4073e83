#!/usr/bin/env bash
# Configures and builds one of the presets of CMakePresets.json into
# build/PRESET. Usage: build.sh PRESET [targets...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
preset="$1"
shift
mkdir -p "$top/build"
cd "$top"
cmake --preset "$preset" > "build/$preset.configure.log" 2>&1 || {
    cat "build/$preset.configure.log"
    exit 1
}
if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" --parallel "$(nproc)" --target "$@"
else
    cmake --build --preset "$preset" --parallel "$(nproc)"
fi
