#!/usr/bin/env bash
# Sets everything up, builds Tessaly and starts it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
# The program and what lies beside it; the tests are left for test.sh.
bash "$top/scripts/build.sh" release tessaly tessaly-search samples
exec "$top/build/release/bin/tessaly" "$@"
