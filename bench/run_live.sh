#!/usr/bin/env bash
# run_live.sh: live figures on a drive of about a million entries (bench_live.cpp
# says what each round measures). Run as root: the drive is a tmpfs mounted in a
# private mount namespace, and root's watcher uses one file-system mark
# (DRAVIMO_LIVE_USER=65534 runs the bench as that user instead, whose watcher
# watches folder by folder with inotify).
#
# Environment:
#   DRAVIMO_BENCH_DIR     work folder for the mount point (default /tmp/dravimo-bench)
#   DRAVIMO_BENCH_BUILD   build folder (default build/bench in this repository)
#   DRAVIMO_BENCH_SCALE   fraction of the big tree (default 1: 1,000,000 files, 40,000 folders)
#   DRAVIMO_LIVE_USER     a user id to run the bench as (default: this user)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=$(realpath -m -- "${DRAVIMO_BENCH_DIR:-/tmp/dravimo-bench}")
build=$(realpath -m -- "${DRAVIMO_BENCH_BUILD:-$here/build/bench}")
scale=${DRAVIMO_BENCH_SCALE:-1}
user=${DRAVIMO_LIVE_USER:-}

[[ $(id -u) -eq 0 ]] || { echo "run_live: run as root (a private mount namespace is needed)" >&2; exit 2; }
case $bench_dir/ in "$here"/*) echo "run_live: DRAVIMO_BENCH_DIR must be outside the repository" >&2; exit 2 ;; esac
[[ -z $user || $user =~ ^[0-9]+$ ]] || { echo "run_live: DRAVIMO_LIVE_USER must be a numeric user id" >&2; exit 2; }

if [[ ! -x $build/bench/dravimo_bench_live ]] || [[ $here/bench/bench_live.cpp -nt $build/bench/dravimo_bench_live ]]; then
  [[ -f $build/CMakeCache.txt ]] || bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  cmake --build "$build" --target dravimo_bench_live dravimo_gen_tree
fi

files=$(awk -v s="$scale" 'BEGIN{printf "%d", 1000000 * s}')
folders=$(awk -v s="$scale" 'BEGIN{n = 40000 * s; printf "%d", n < 1 ? 1 : n}')
mnt=$bench_dir/live
mkdir -p "$mnt"
touch "$bench_dir/.dravimo-bench"
cfg=$(mktemp -d)
chmod 700 "$cfg"
[[ -z $user ]] || chown "$user" "$cfg"
run=("$build/bench/dravimo_bench_live" "$mnt")
[[ -z $user ]] || run=(setpriv --reuid="$user" --regid="$user" --clear-groups "${run[@]}")
# A tmpfs seen only by this run is the drive: the tree is made in it each time
# and goes with the namespace. It is the home folder too, so that the window's
# home item does not have the whole system drive read meanwhile.
rc=0
unshare -m sh -c '
  mount --make-rprivate / &&
  mount -t tmpfs -o size=8g,nr_inodes=4m dravimo-live "$1" &&
  "$2" --kind big --out "$1/tree" --files "$3" --folders "$4" --seed 1 &&
  chown -R "${5:-0}" "$1" &&
  shift 5 && exec "$@"' sh "$mnt" "$build/bench/dravimo_gen_tree" "$files" "$folders" "$user" \
  env HOME="$mnt" XDG_CONFIG_HOME="$cfg" XDG_RUNTIME_DIR="$cfg" QT_QPA_PLATFORM=offscreen "${run[@]}" || rc=$?
rm -rf -- "$cfg"
exit $rc
