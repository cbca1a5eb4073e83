#!/usr/bin/env bash
# Sets everything up, builds Tessaly and starts it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
exec "$top/build/release/bin/tessaly" "$@"
