#!/usr/bin/env bash
# run.sh [PATH]: installs what is missing, builds, and starts Dravimo on PATH.
# With a display it opens the window; without one it prints a scan summary of PATH.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
exe="$here/build/release/app/dravimo"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$exe" "$@"
fi
exec "$exe" --scan "${1:-$PWD}"
