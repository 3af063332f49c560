#!/usr/bin/env bash
# test.sh: installs what is missing, builds, and runs every test: the full build
# (GUI tests offscreen), then every test again under ASan+UBSan (the window's
# too, offscreen), then the scan tests under TSan.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

# Qt complains without a private runtime folder; the tests never touch the real one.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/dravimo-rt.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

jobs=$(nproc)
status=0

echo "== full build =="
bash "$here/scripts/build.sh" "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$here/build/test" && ctest --output-on-failure -j"$jobs") || status=1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer (every test, the window's offscreen) =="
bash "$here/scripts/build.sh" "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DDRAVIMO_SANITIZE=address
(cd "$here/build/asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$here/tests/lsan.supp" \
  ctest --output-on-failure -j"$jobs") || status=1

echo "== ThreadSanitizer (scan, monitor, shell and platform tests) =="
bash "$here/scripts/build.sh" "$here/build/tsan" -DCMAKE_BUILD_TYPE=Debug \
  -DDRAVIMO_GUI=OFF -DDRAVIMO_SANITIZE=thread
(cd "$here/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tests/tsan.supp" \
  ctest --output-on-failure -j"$jobs" -L 'scan|monitor|shell|platform') || status=1

exit $status
