#!/usr/bin/env bash
# Configures and builds into a build folder. Usage: build.sh FOLDER [cmake options...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
folder="$1"
shift
mkdir -p "$(dirname "$folder")"
cmake -S "$top" -B "$folder" -G Ninja "$@" > "$folder.configure.log" 2>&1 || {
    cat "$folder.configure.log"
    exit 1
}
cmake --build "$folder" --parallel "$(nproc)"
