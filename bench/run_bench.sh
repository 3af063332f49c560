#!/usr/bin/env bash
# run_bench.sh: times `dravimo --scan` against du, ncdu and gdu on generated trees and
# measures their peak memory (bench/README.md says what each figure means).
# run_bench.sh clean: deletes the generated trees and results (the work folder).
#
# Environment:
#   DRAVIMO_BENCH_DIR    work folder for trees and results (default /tmp/dravimo-bench)
#   DRAVIMO_BENCH_RUNS   timed runs of each tool on each tree (default 5)
#   DRAVIMO_BENCH_SCALE  fraction of the full tree sizes, e.g. 0.01 for a quick try (default 1)
#   DRAVIMO_EXE          the dravimo to measure; when unset, a Release build is made
#   DRAVIMO_BENCH_BUILD  build folder (default build/bench in this repository)
#   DRAVIMO_BENCH_TOOLS  tools to run (default "dravimo du ncdu gdu floor1 floor2": the floors are
#                        bench/floor_walk.cpp with one and two threads, the least work a scan does)
#   DRAVIMO_BENCH_SEED   generator seed (default 1)
#   DRAVIMO_BENCH_CHECK  1 (default) checks dravimo's totals on every tree with check_totals.sh
#   DRAVIMO_BENCH_TIMEOUT  seconds after which one run is stopped and counted failed (default 900)
#   DRAVIMO_BENCH_COLD   1 (default) also times every tool with the page cache dropped before each
#                        run (needs root; skipped with a note otherwise); 0 skips the cold runs
#   DRAVIMO_BENCH_COLD_RUNS  cold runs of each tool on each tree (default 2; the best is shown)
#   DRAVIMO_BENCH_WINDOW 1 (default) also measures the window: the file grid and the namespace on
#                        folders of 100,000 and 1,000,000 files, and the event loop during scans of
#                        the big tree and of the deep chain
#   DRAVIMO_BENCH_GROWTH 1 (default) also scans flat folders of 100,000 and 1,000,000 files: the
#                        growth of time and memory per entry between the two
#   DRAVIMO_BENCH_CPUS   a processor list for taskset, e.g. 0,1: every timed scan of every tool
#                        runs on those processors only, as on a machine with that many cores
#                        (default: all of this machine's)
#
# Exit: 0 when every run of dravimo succeeded and its totals matched, 1 otherwise, 2 on
# bad settings. Missed speed or memory targets are reported, not turned into a failure:
# they depend on the machine.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=$(realpath -m -- "${DRAVIMO_BENCH_DIR:-/tmp/dravimo-bench}")
runs=${DRAVIMO_BENCH_RUNS:-5}
scale=${DRAVIMO_BENCH_SCALE:-1}
seed=${DRAVIMO_BENCH_SEED:-1}
build=$(realpath -m -- "${DRAVIMO_BENCH_BUILD:-$here/build/bench}")
read -r -a tools <<<"${DRAVIMO_BENCH_TOOLS:-dravimo du ncdu gdu floor1 floor2}"
check=${DRAVIMO_BENCH_CHECK:-1}
limit=${DRAVIMO_BENCH_TIMEOUT:-900}
exe=${DRAVIMO_EXE:-}
cold=${DRAVIMO_BENCH_COLD:-1}
cold_runs=${DRAVIMO_BENCH_COLD_RUNS:-2}
window=${DRAVIMO_BENCH_WINDOW:-1}
growth=${DRAVIMO_BENCH_GROWTH:-1}
cpus=${DRAVIMO_BENCH_CPUS:-}
trees=(empty big flat deep)
marker=.dravimo-bench

f_die() {
  echo "run_bench: $*" >&2
  exit 2
}

# --- settings --------------------------------------------------------------------------
[[ $runs =~ ^[1-9][0-9]*$ ]] || f_die "DRAVIMO_BENCH_RUNS must be a positive whole number"
[[ $scale =~ ^([0-9]+\.?[0-9]*|\.[0-9]+)$ ]] && awk -v s="$scale" 'BEGIN{exit !(s > 0)}' ||
  f_die "DRAVIMO_BENCH_SCALE must be a number above 0"
[[ $seed =~ ^[0-9]+$ ]] || f_die "DRAVIMO_BENCH_SEED must be a whole number"
[[ $limit =~ ^[1-9][0-9]*$ ]] || f_die "DRAVIMO_BENCH_TIMEOUT must be a positive whole number"
[[ $cold_runs =~ ^[1-9][0-9]*$ ]] || f_die "DRAVIMO_BENCH_COLD_RUNS must be a positive whole number"
[[ -z $cpus || $cpus =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] ||
  f_die "DRAVIMO_BENCH_CPUS must be a processor list such as 0,1 or 0-3"
pin=()
[[ -n $cpus ]] && pin=(taskset -c "$cpus")
for v in cold window growth; do
  [[ ${!v} == 0 || ${!v} == 1 ]] || f_die "DRAVIMO_BENCH_${v^^} must be 0 or 1"
done
export DRAVIMO_BENCH_TIMEOUT=$limit
((${#tools[@]})) || f_die "DRAVIMO_BENCH_TOOLS is empty"
for t in "${tools[@]}"; do
  case $t in dravimo | du | ncdu | gdu | floor1 | floor2) ;; *) f_die "unknown tool $t in DRAVIMO_BENCH_TOOLS" ;; esac
done
f_has_tool() {
  local t
  for t in "${tools[@]}"; do [[ $t == "$1" ]] && return 0; done
  return 1
}

# The work folder holds a million files at full size: never inside the repository,
# and never a folder of someone else's (only one that carries our marker is reused).
case $bench_dir/ in
  "$here"/*) f_die "DRAVIMO_BENCH_DIR ($bench_dir) must be outside the repository" ;;
esac
[[ $bench_dir == / ]] && f_die "DRAVIMO_BENCH_DIR must not be /"
if [[ -e $bench_dir && ! -f $bench_dir/$marker ]]; then
  if [[ ! -d $bench_dir ]] || [[ -n $(ls -A -- "$bench_dir") ]]; then
    f_die "$bench_dir exists and was not made by run_bench.sh; choose another DRAVIMO_BENCH_DIR"
  fi
fi

if [[ ${1:-} == clean ]]; then
  if [[ -f $bench_dir/$marker ]]; then
    rm -rf --one-file-system -- "$bench_dir"
    echo "run_bench: removed $bench_dir"
  else
    echo "run_bench: nothing to remove at $bench_dir"
  fi
  exit 0
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [clean]  (settings through the environment, see the top of this file)" >&2
  exit 2
fi

mkdir -p -- "$bench_dir/results"
touch -- "$bench_dir/$marker"
log=$bench_dir/results/run-$(date +%Y%m%d-%H%M%S).log
exec > >(tee -a -- "$log") 2>&1

# --- tools -----------------------------------------------------------------------------
packages=(time)
f_has_tool ncdu && packages+=(ncdu)
f_has_tool gdu && packages+=(gdu)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "run_bench: installing ${missing[*]}"
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- build -----------------------------------------------------------------------------
if f_has_tool dravimo && [[ -z $exe ]]; then
  bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF ||
    f_die "the Release build failed (DRAVIMO_EXE=... measures a dravimo built elsewhere)"
  exe=$build/app/dravimo
elif [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target dravimo_gen_tree >"$bench_dir/results/gen-build.log" 2>&1 || {
  cat "$bench_dir/results/gen-build.log"
  f_die "building dravimo_gen_tree failed"
}
gen=$build/bench/dravimo_gen_tree
if f_has_tool floor1 || f_has_tool floor2; then
  cmake --build "$build" --target dravimo_floor >"$bench_dir/results/floor-build.log" 2>&1 || {
    cat "$bench_dir/results/floor-build.log"
    f_die "building dravimo_floor failed"
  }
fi
floor=$build/bench/dravimo_floor
# The window's benches need a build with the widgets; without them the window figures are skipped.
window_benches=()
if [[ $window == 1 ]]; then
  if grep -q '^DRAVIMO_GUI:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "run_bench: window figures skipped: $build is built without the window (DRAVIMO_GUI=OFF)"
    window=0
  elif cmake --build "$build" --target dravimo_bench_nmsp dravimo_bench_fgrd dravimo_bench_stall \
    >"$bench_dir/results/window-build.log" 2>&1; then
    window_benches=(nmsp fgrd stall)
  else
    cat "$bench_dir/results/window-build.log"
    f_die "building the window's benches failed (DRAVIMO_BENCH_WINDOW=0 skips them)"
  fi
fi
if f_has_tool dravimo; then
  [[ -f $exe && -x $exe ]] || f_die "dravimo executable not found: $exe"
  exe=$(realpath -- "$exe")
fi
# The scan needs no window; a missing display must not stop a widgets build from starting.
[[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] || export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# --- trees -----------------------------------------------------------------------------
f_scaled() { awk -v n="$1" -v s="$scale" 'BEGIN{v = int(n * s + 0.5); if (v < 1) v = 1; printf "%d", v}'; }
big_files=$(f_scaled 1000000)
flat_files=$(f_scaled 200000)
# The deep chain stays full length at any scale: it is cheap, and its point is a path
# far longer than PATH_MAX.
deep_depth=2000
deep_files=10
want="seed=$seed big=$big_files flat=$flat_files deep=$deep_depth/$deep_files gen=$(sha256sum "$here/bench/gen_tree.cpp" | cut -c1-16)"
if [[ -f $bench_dir/stamp && $(cat "$bench_dir/stamp") == "$want" ]]; then
  echo "run_bench: reusing the trees in $bench_dir/trees ($want)"
else
  echo "run_bench: generating trees in $bench_dir/trees ($want)"
  rm -f -- "$bench_dir/stamp"
  rm -rf --one-file-system -- "$bench_dir/trees" "$bench_dir/totals"
  mkdir -p -- "$bench_dir/trees" "$bench_dir/totals"
  for kind in "${trees[@]}"; do
    args=(--kind "$kind" --out "$bench_dir/trees/$kind" --seed "$seed")
    case $kind in
      big) args+=(--files "$big_files") ;;
      flat) args+=(--files "$flat_files") ;;
      deep) args+=(--depth "$deep_depth" --files "$deep_files") ;;
    esac
    start=$SECONDS
    "$gen" "${args[@]}" >"$bench_dir/totals/$kind"
    echo "  $kind: $(tail -n 1 "$bench_dir/totals/$kind") ($((SECONDS - start)) s)"
  done
  echo "$want" >"$bench_dir/stamp"
fi
# Flat folders of 100,000 and 1,000,000 files for the growth per entry, kept like the trees.
growth_trees=()
if [[ $growth == 1 ]]; then
  growth_trees=("growth-$(f_scaled 100000)" "growth-$(f_scaled 1000000)")
  gwant="seed=$seed flat=${growth_trees[*]} gen=$(sha256sum "$here/bench/gen_tree.cpp" | cut -c1-16)"
  if [[ -f $bench_dir/stamp-growth && $(cat "$bench_dir/stamp-growth") == "$gwant" ]]; then
    echo "run_bench: reusing the growth folders ($gwant)"
  else
    echo "run_bench: generating the growth folders in $bench_dir/trees ($gwant)"
    rm -f -- "$bench_dir/stamp-growth"
    mkdir -p -- "$bench_dir/trees" "$bench_dir/totals"
    for kind in "${growth_trees[@]}"; do
      rm -rf --one-file-system -- "${bench_dir:?}/trees/$kind"
      start=$SECONDS
      "$gen" --kind flat --out "$bench_dir/trees/$kind" --files "${kind#growth-}" --seed "$seed" >"$bench_dir/totals/$kind"
      echo "  $kind: $(tail -n 1 "$bench_dir/totals/$kind") ($((SECONDS - start)) s)"
    done
    echo "$gwant" >"$bench_dir/stamp-growth"
  fi
fi
declare -A entries
for kind in "${trees[@]}" "${growth_trees[@]}"; do
  line=$(tail -n 1 "$bench_dir/totals/$kind")
  [[ $line =~ ^files=([0-9]+)\ folders=([0-9]+)\ bytes=[0-9]+$ ]] || f_die "bad totals file for $kind"
  entries[$kind]=$((BASH_REMATCH[1] + BASH_REMATCH[2]))
done

# --- measuring -------------------------------------------------------------------------
tmp=$bench_dir/tmp
rm -rf -- "$tmp"
mkdir -p -- "$tmp"

f_cmd() {  # tool dir: sets cmd
  case $1 in
    dravimo) cmd=("$exe" --scan "$2") ;;
    du) cmd=(du -s --apparent-size -B1 -l -x "$2") ;;
    ncdu) cmd=(ncdu -0 -x -o /dev/null "$2") ;;
    gdu) cmd=(gdu -n -p -x "$2") ;;
    floor1) cmd=("$floor" "$2") ;;
    floor2) cmd=("$floor" --threads 2 "$2") ;;
  esac
}

# Runs one tool once: sets r_secs (wall time), r_kib (peak RSS from GNU time), r_cpu
# (user + system seconds from GNU time) and r_rc.
# The clock is bash's own, read without a fork on either side of the run.
f_run() {  # tool dir
  local out=/dev/null t0 t1
  [[ $1 == dravimo ]] && out=$tmp/dravimo.out
  f_cmd "$1" "$2"
  r_rc=0
  t0=${EPOCHREALTIME//[!0-9]/}
  # A run that hangs (say, a build that opens its window instead of scanning) is
  # stopped and shows as failed with exit 124.
  /usr/bin/time -f '%M %U %S' -o "$tmp/rss" -- "${pin[@]}" timeout -k 10 "$limit" "${cmd[@]}" >"$out" 2>"$tmp/$1.err" </dev/null || r_rc=$?
  t1=${EPOCHREALTIME//[!0-9]/}
  r_secs=$(awk -v d=$((t1 - t0)) 'BEGIN{printf "%.4f", d / 1e6}')
  local kib user sys
  read -r kib user sys < <(tail -n 1 "$tmp/rss")
  r_kib=$kib
  [[ $r_kib =~ ^[0-9]+$ ]] || r_kib=0
  r_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN{printf "%.2f", u + s}')
}

f_median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END{m = int((NR + 1) / 2); printf "%.4f", NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2}'; }
f_div() { awk -v a="$1" -v b="$2" -v f="${3:-%.2f}" 'BEGIN{if (a == "" || b == "" || b + 0 == 0) print "-"; else printf f, a / b}'; }

# Rounds of every tool on one tree, into the arrays named: times and CPU times (lists), the
# highest peak, the failed runs; a line per run, tagged with `label`. Each round starts with
# the next tool, so no tool always runs right after another. With `drop` = 1 the page cache
# is dropped before each run (f_drop_caches, defined with the cold runs).
f_rounds() {  # label rounds drop tree dir times-array cpus-array peak-array fails-array
  local label=$1 rounds=$2 drop=$3 kind=$4 dir=$5 round i n tool
  local -n r_times=$6 r_cpus=$7 r_peak=$8 r_fails=$9
  for tool in "${tools[@]}"; do
    r_times[$kind,$tool]=""
    r_cpus[$kind,$tool]=""
    r_peak[$kind,$tool]=0
    r_fails[$kind,$tool]=0
  done
  n=${#tools[@]}
  for ((round = 1; round <= rounds; round++)); do
    for ((i = 0; i < n; i++)); do
      tool=${tools[$(((i + round - 1) % n))]}
      if ((drop)); then
        f_drop_caches || f_die "dropping the page cache failed in the middle of the cold runs"
      fi
      f_run "$tool" "$dir"
      r_times[$kind,$tool]+=" $r_secs"
      r_cpus[$kind,$tool]+=" $r_cpu"
      ((r_kib > r_peak[$kind,$tool])) && r_peak[$kind,$tool]=$r_kib
      if ((r_rc != 0)); then
        r_fails[$kind,$tool]=$((r_fails[$kind,$tool] + 1))
        echo "  $tool exited $r_rc: $(head -c 300 "$tmp/$tool.err" | tr '\n' ' ')"
      fi
      echo "$label tree=$kind tool=$tool run=$round seconds=$r_secs cpu_s=$r_cpu maxrss_kib=$r_kib exit=$r_rc"
    done
  done
}

declare -A times peak fails median check_result cpus cpu
ok=1
echo
echo "run_bench: $(uname -sr), $(stat -f -c %T -- "$bench_dir") at $bench_dir, $(nproc) cores, scale $scale, $runs runs"
[[ -n $cpus ]] && echo "  every timed scan runs on processors $cpus only: $("${pin[@]}" nproc) cores"
f_has_tool dravimo && echo "  dravimo: $exe"
f_has_tool du && echo "  du:      $(du --version | head -n 1)"
f_has_tool ncdu && echo "  ncdu:    $(ncdu -v)"
f_has_tool gdu && echo "  gdu:     $(gdu --version | head -n 1 | tr -s '\t ' ' ')"
for kind in "${trees[@]}"; do
  dir=$bench_dir/trees/$kind
  echo "run_bench: $kind ($((entries[$kind])) entries): warming the cache, then $runs rounds"
  for tool in "${tools[@]}"; do f_run "$tool" "$dir"; done
  f_rounds bench "$runs" 0 "$kind" "$dir" times cpus peak fails
  for tool in "${tools[@]}"; do
    median[$kind,$tool]=$(f_median <<<"${times[$kind,$tool]}")
    cpu[$kind,$tool]=$(f_median <<<"${cpus[$kind,$tool]}")
  done
done

# --- cold ------------------------------------------------------------------------------
# The same runs with nothing of the trees in memory: the page cache, dentries and inodes are
# dropped before each run. Only root may; anyone else gets the warm figures alone.
f_drop_caches() { sync && { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; }
f_min() { tr ' ' '\n' | grep . | sort -g | head -n 1; }
declare -A ctimes ccpus cpeak cfails cbest ccpu
can_cold=0
if [[ $cold == 1 ]]; then
  if ((EUID == 0)) && f_drop_caches; then
    can_cold=1
  else
    echo "run_bench: cold runs skipped: dropping the page cache (sync; echo 3 > /proc/sys/vm/drop_caches) needs root"
  fi
fi
if ((can_cold)); then
  for kind in "${trees[@]}"; do
    dir=$bench_dir/trees/$kind
    echo "run_bench: $kind cold: the page cache dropped (sync; echo 3 > /proc/sys/vm/drop_caches) before each of $cold_runs rounds"
    f_rounds bench-cold "$cold_runs" 1 "$kind" "$dir" ctimes ccpus cpeak cfails
    for tool in "${tools[@]}"; do
      cbest[$kind,$tool]=$(f_min <<<"${ctimes[$kind,$tool]}")
      ccpu[$kind,$tool]=$(f_min <<<"${ccpus[$kind,$tool]}")
    done
  done
fi

# --- growth ----------------------------------------------------------------------------
# dravimo alone on the flat folders of 100,000 and 1,000,000 files, warm: time and memory per
# entry net of the empty folder's, and how they grow from the small folder to the large one.
declare -A gmedian gcpu gpeak gfails
if ((${#growth_trees[@]})) && f_has_tool dravimo; then
  for kind in "${growth_trees[@]}"; do
    dir=$bench_dir/trees/$kind
    echo "run_bench: $kind ($((entries[$kind])) entries): dravimo, warm, $runs runs"
    f_run dravimo "$dir"
    gt="" gc="" gpeak[$kind]=0 gfails[$kind]=0
    for ((round = 1; round <= runs; round++)); do
      f_run dravimo "$dir"
      gt+=" $r_secs"
      gc+=" $r_cpu"
      ((r_kib > gpeak[$kind])) && gpeak[$kind]=$r_kib
      ((r_rc == 0)) || gfails[$kind]=$((gfails[$kind] + 1))
      echo "bench tree=$kind tool=dravimo run=$round seconds=$r_secs cpu_s=$r_cpu maxrss_kib=$r_kib exit=$r_rc"
    done
    gmedian[$kind]=$(f_median <<<"$gt")
    gcpu[$kind]=$(f_median <<<"$gc")
  done
fi

# --- window ----------------------------------------------------------------------------
# The grid and the namespace on folders of 100,000 and 1,000,000 files, and the event loop
# while the window's scan reads the big tree. Each bench makes what it reads below $tmp.
declare -A win stall_gap=([big]=- [deep]=-)
if ((${#window_benches[@]})); then
  small=$(f_scaled 100000)
  large=$(f_scaled 1000000)
  for n in "$small" "$large"; do
    echo "run_bench: window: the file grid on a folder of $n files"
    mkdir -p -- "$tmp/fgrd"
    while read -r line; do
      echo "  $line"
      if [[ $line =~ ^bench-fgrd\ entries=[0-9]+\ case=([a-z_]+)\ seconds=([0-9.]+) ]]; then
        win[fgrd,${BASH_REMATCH[1]},$n]=${BASH_REMATCH[2]}
      fi
    done < <(DRAVIMO_BENCH_ENTRIES=$n QT_QPA_PLATFORM=offscreen timeout -k 10 "$limit" \
      "$build/bench/dravimo_bench_fgrd" "$tmp/fgrd" 2>"$tmp/fgrd.err" || echo "bench-fgrd failed: exit $?")
  done
  echo "run_bench: window: namespace children of folders of $small and $large files"
  mkdir -p -- "$tmp/nmsp"
  while read -r line; do
    echo "  $line"
    if [[ $line =~ ^bench-nmsp\ from=([a-z]+)\ files=([0-9]+)\ .*\ seconds=([0-9.]+) ]]; then
      win[nmsp,${BASH_REMATCH[1]},${BASH_REMATCH[2]}]=${BASH_REMATCH[3]}
    elif [[ $line =~ ^bench-nmsp\ from=([a-z]+)\ files=([0-9]+)\ failed=yes ]]; then
      win[nmsp,${BASH_REMATCH[1]},${BASH_REMATCH[2]}]=failed
    fi
  done < <(DRAVIMO_BENCH_ENTRIES=$small,$large timeout -k 10 "$limit" "$build/bench/dravimo_bench_nmsp" "$tmp/nmsp" \
    2>"$tmp/nmsp.err" || echo "bench-nmsp failed: exit $?")
  # The window keeps its settings and reads its home item's drive: both in folders of the run.
  mkdir -p -- "$tmp/home" "$tmp/config"
  chmod 700 "$tmp/config"
  # The big tree for the work, the deep chain for the paths of 2,000 folders that the
  # progress panel shows while it is read.
  for kind in big deep; do
    echo "run_bench: window: the event loop while the window's scan reads the $kind tree"
    while read -r line; do
      echo "  $line"
      [[ $line =~ ^bench-stall-summary\ longest_gap_ms=([0-9.]+) ]] && stall_gap[$kind]=${BASH_REMATCH[1]}
    done < <(HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/config QT_QPA_PLATFORM=offscreen \
      timeout -k 10 "$limit" "$build/bench/dravimo_bench_stall" "$bench_dir/trees/$kind" 2>"$tmp/stall.err" ||
      echo "bench-stall failed: exit $?")
  done
fi

# --- totals ----------------------------------------------------------------------------
if f_has_tool dravimo && [[ $check == 1 ]]; then
  for kind in "${trees[@]}"; do
    if bash "$here/bench/check_totals.sh" "$bench_dir/trees/$kind" "$exe" >"$tmp/check.$kind" 2>&1; then
      check_result[$kind]=match
    else
      check_result[$kind]=MISMATCH
      ok=0
      sed 's/^/  /' "$tmp/check.$kind"
    fi
    echo "bench-check tree=$kind result=${check_result[$kind]}"
  done
fi

# --- summary ---------------------------------------------------------------------------
# Bytes of resident memory per entry of a tool on a tree beyond its peak on the empty folder.
f_bpe_of() {  # peak-array tree tool
  local -n pk=$1
  [[ $2 != empty ]] && ((entries[$2] > 0)) && [[ -n ${pk[$2,$3]:-} && -n ${pk[empty,$3]:-} ]] || { echo -; return; }
  f_div "$(((pk[$2,$3] - pk[empty,$3]) * 1024))" "${entries[$2]}" "%.1f"
}
f_bpe() { f_has_tool dravimo && f_bpe_of peak "$1" dravimo || echo -; }
f_ratio() { f_has_tool dravimo && f_has_tool "$2" && f_div "${median[$1,dravimo]}" "${median[$1,$2]}" || echo -; }
f_cell() {  # value tree tool [fails-array]: a value with "!" when the tool failed on that tree
  local -n fl=${4:-fails}
  if ((${fl[$2,$3]:-0} > 0)); then echo "$1!"; else echo "$1"; fi
}

for kind in "${trees[@]}"; do
  for tool in "${tools[@]}"; do
    line="bench-summary tree=$kind entries=${entries[$kind]} tool=$tool runs=$runs median_s=${median[$kind,$tool]}"
    line+=" median_cpu_s=${cpu[$kind,$tool]}"
    line+=" peak_rss_kib=${peak[$kind,$tool]} failed_runs=${fails[$kind,$tool]}"
    line+=" bytes_per_entry=$(f_bpe_of peak "$kind" "$tool")"
    if [[ $tool == dravimo ]]; then
      for other in du ncdu gdu floor2; do f_has_tool $other && line+=" ratio_$other=$(f_ratio "$kind" $other)"; done
    fi
    if ((can_cold)); then
      line+=" cold_best_s=${cbest[$kind,$tool]} cold_cpu_s=${ccpu[$kind,$tool]} cold_peak_rss_kib=${cpeak[$kind,$tool]}"
      line+=" cold_failed_runs=${cfails[$kind,$tool]}"
    fi
    echo "$line"
  done
done

# The first columns of a table's header: the tree, its entries, one column per tool.
f_tool_header() {
  local h tool
  h=$(printf '%-6s %9s' tree entries)
  for tool in "${tools[@]}"; do h+=$(printf ' %9s' "$tool"); done
  echo "$h"
}

# One set of tables: wall time with dravimo's ratios, CPU time, peak memory, memory per entry.
f_tables() {  # title-of-the-mode time-word time-array cpu-array peak-array fails-array
  local mode=$1 word=$2 kind tool other header row v
  local -n tm=$3 cp=$4 pk=$5
  local fl=$6
  f_rt() { f_has_tool dravimo && f_has_tool "$2" && f_div "${tm[$1,dravimo]}" "${tm[$1,$2]}" || echo -; }
  echo
  echo "$word wall time in seconds, $mode (ratio < 1 means dravimo is faster)"
  header=$(f_tool_header)
  for other in du ncdu gdu floor2; do f_has_tool dravimo && f_has_tool $other && header+=$(printf ' %14s' "dravimo/$other"); done
  echo "$header"
  for kind in "${trees[@]}"; do
    row=$(printf '%-6s %9s' "$kind" "${entries[$kind]}")
    for tool in "${tools[@]}"; do row+=$(printf ' %9s' "$(f_cell "${tm[$kind,$tool]}" "$kind" "$tool" "$fl")"); done
    for other in du ncdu gdu floor2; do f_has_tool dravimo && f_has_tool $other && row+=$(printf ' %14s' "$(f_rt "$kind" $other)"); done
    echo "$row"
  done
  echo
  echo "$word CPU time in seconds (user + system), $mode"
  header=$(f_tool_header)
  echo "$header"
  for kind in "${trees[@]}"; do
    row=$(printf '%-6s %9s' "$kind" "${entries[$kind]}")
    for tool in "${tools[@]}"; do row+=$(printf ' %9s' "$(f_cell "${cp[$kind,$tool]}" "$kind" "$tool" "$fl")"); done
    echo "$row"
  done
  echo
  echo "Peak resident memory in KiB (GNU time %M, highest of the runs), $mode"
  header=$(f_tool_header)
  [[ $mode == warm ]] && f_has_tool dravimo && header+=$(printf ' %8s' totals)
  echo "$header"
  for kind in "${trees[@]}"; do
    row=$(printf '%-6s %9s' "$kind" "${entries[$kind]}")
    for tool in "${tools[@]}"; do row+=$(printf ' %9s' "$(f_cell "${pk[$kind,$tool]}" "$kind" "$tool" "$fl")"); done
    [[ $mode == warm ]] && f_has_tool dravimo && row+=$(printf ' %8s' "${check_result[$kind]:--}")
    echo "$row"
  done
  echo
  echo "Peak memory per entry in bytes ((peak on the tree - peak on empty) / entries), $mode"
  header=$(f_tool_header)
  echo "$header"
  for kind in "${trees[@]}"; do
    [[ $kind == empty ]] && continue
    row=$(printf '%-6s %9s' "$kind" "${entries[$kind]}")
    for tool in "${tools[@]}"; do row+=$(printf ' %9s' "$(f_bpe_of "$5" "$kind" "$tool")"); done
    echo "$row"
  done
}

f_tables "warm cache, $runs runs" Median median cpu peak fails
((can_cold)) && f_tables "cold cache, $cold_runs runs" Best cbest ccpu cpeak cfails
echo "(! = the tool exited non-zero in at least one run; per entry = (peak on the tree - peak on empty) * 1024 / entries)"

# Growth per entry from the flat folder of 100,000 files to the one of 1,000,000.
f_net() { awk -v m="$1" -v e="$2" -v n="$3" 'BEGIN{if (m == "" || e == "" || n + 0 == 0) print "-"; else printf "%.9f", (m - e) / n}'; }
f_us() { awk -v p="$1" 'BEGIN{if (p == "-") print "-"; else printf "%.3f", p * 1e6}'; }
f_grow() { awk -v a="$1" -v b="$2" 'BEGIN{if (a == "-" || b == "-" || a + 0 <= 0) print "-"; else printf "%.2f", b / a}'; }
growth_time=- growth_mem=-
if ((${#growth_trees[@]})) && f_has_tool dravimo && [[ -n ${gmedian[${growth_trees[0]}]:-} ]]; then
  echo
  echo "Growth per entry, dravimo on flat folders (warm, median of $runs; net of the empty folder)"
  printf '%-16s %9s %9s %9s %11s %12s %11s\n' folder entries median_s cpu_s us/entry peak_kib B/entry
  declare -A g_us g_b
  for kind in "${growth_trees[@]}"; do
    g_us[$kind]=$(f_net "${gmedian[$kind]}" "${median[empty,dravimo]}" "${entries[$kind]}")
    g_b[$kind]=$(f_div "$(((gpeak[$kind] - peak[empty,dravimo]) * 1024))" "${entries[$kind]}" "%.1f")
    printf '%-16s %9s %9s %9s %11s %12s %11s\n' "$kind" "${entries[$kind]}" "${gmedian[$kind]}$( ((gfails[$kind] == 0)) || echo '!')" \
      "${gcpu[$kind]}" "$(f_us "${g_us[$kind]}")" "${gpeak[$kind]}" "${g_b[$kind]}"
    echo "bench-growth tree=$kind entries=${entries[$kind]} median_s=${gmedian[$kind]} cpu_s=${gcpu[$kind]} peak_rss_kib=${gpeak[$kind]} failed_runs=${gfails[$kind]} us_per_entry=$(f_us "${g_us[$kind]}") bytes_per_entry=${g_b[$kind]}"
  done
  growth_time=$(f_grow "${g_us[${growth_trees[0]}]}" "${g_us[${growth_trees[1]}]}")
  growth_mem=$(f_grow "${g_b[${growth_trees[0]}]}" "${g_b[${growth_trees[1]}]}")
  echo "growth from ${growth_trees[0]#growth-} to ${growth_trees[1]#growth-} entries: time per entry x$growth_time, memory per entry x$growth_mem (1.00: linear)"
fi

# The window's figures.
if ((${#window_benches[@]})); then
  echo
  echo "Window: seconds (best of 3 each), the file grid and the namespace on one folder of files"
  printf '%-44s %12s %12s\n' "" "$small" "$large"
  for c in show_first show by_name by_size by_date by_type refresh; do
    printf '%-44s %12s %12s\n' "grid: $c" "${win[fgrd,$c,$small]:--}" "${win[fgrd,$c,$large]:--}"
  done
  printf '%-44s %12s %12s\n' "namespace children, listed from the disk" "${win[nmsp,listing,$small]:--}" "${win[nmsp,listing,$large]:--}"
  printf '%-44s %12s %12s\n' "namespace children, from the file information" "${win[nmsp,tree,$small]:--}" "${win[nmsp,tree,$large]:--}"
  echo "event loop: longest gap while the window's scan reads the big tree, and on selecting it again: ${stall_gap[big]} ms"
  echo "event loop: the same on the deep chain: ${stall_gap[deep]} ms"
fi

# --- targets ---------------------------------------------------------------------------
if f_has_tool dravimo; then
  echo
  echo "Targets"
  # A target cannot be met on a tree where a scan failed: the figures would be those
  # of a program that stopped early.
  f_target() {  # name pass(0/1 or "-") text trees...
    local name=$1 pass=$2 text=$3 verdict=n/a kind
    shift 3
    for kind in "$@"; do
      if ((fails[$kind,dravimo] > 0)); then
        pass=0
        text+=" [dravimo failed on $kind]"
      fi
    done
    [[ $pass == 1 ]] && verdict=PASS
    [[ $pass == 0 ]] && verdict=MISS
    printf '  %-5s %s\n' "$verdict" "$text"
    echo "bench-target name=$name result=$verdict"
  }
  for other in du ncdu; do
    if f_has_tool $other; then
      r=$(f_ratio big $other)
      f_target "big_vs_$other" "$(awk -v r="$r" 'BEGIN{print (r == "-") ? "-" : (r <= 1.0)}')" \
        "big tree: dravimo ${median[big,dravimo]} s vs $other ${median[big,$other]} s (ratio $r, at most 1.00)" big
    fi
  done
  if f_has_tool floor2; then
    r=$(f_ratio big floor2)
    f_target "big_vs_floor2" "$(awk -v r="$r" 'BEGIN{print (r == "-") ? "-" : (r <= 1.0)}')" \
      "big tree: dravimo ${median[big,dravimo]} s vs the two-thread floor ${median[big,floor2]} s (ratio $r, at most 1.00)" big
  fi
  if f_has_tool du; then
    r=$(f_div "${cpu[big,dravimo]}" "${cpu[big,du]}")
    f_target "big_cpu_vs_du" "$(awk -v r="$r" 'BEGIN{print (r == "-") ? "-" : (r <= 1.0)}')" \
      "big tree: dravimo's CPU ${cpu[big,dravimo]} s vs du's ${cpu[big,du]} s (ratio $r, at most 1.00)" big
  fi
  for kind in big flat; do
    b=$(f_bpe $kind)
    f_target "memory_$kind" "$(awk -v b="$b" 'BEGIN{print (b == "-") ? "-" : (b <= 64)}')" \
      "$kind tree: resident memory grows by $b bytes per entry over the empty folder (at most 64)" empty "$kind"
  done
  # Time per entry net of start-up (the empty folder's time), so that a small scale
  # does not just compare start-up costs.
  f_net() { awk -v m="$1" -v e="$2" -v n="$3" 'BEGIN{if (m == "" || n + 0 == 0) print "-"; else printf "%.9f", (m - e) / n}'; }
  f_us() { awk -v p="$1" 'BEGIN{if (p == "-") print "-"; else printf "%.2f", p * 1e6}'; }
  per_big=$(f_net "${median[big,dravimo]}" "${median[empty,dravimo]}" "${entries[big]}")
  per_flat=$(f_net "${median[flat,dravimo]}" "${median[empty,dravimo]}" "${entries[flat]}")
  r=$(awk -v f="$per_flat" -v b="$per_big" 'BEGIN{if (f == "-" || b == "-" || b <= 0 || f < 0) print "-"; else printf "%.2f", f / b}')
  f_target flat_per_entry "$(awk -v r="$r" 'BEGIN{print (r == "-") ? "-" : (r <= 1.5)}')" \
    "flat folder: $(f_us "$per_flat") us per entry vs big tree $(f_us "$per_big") us, start-up taken off (ratio $r, at most 1.50)" empty big flat
  deep_ok=-
  [[ -n ${check_result[deep]:-} ]] && deep_ok=$([[ ${check_result[deep]} == match && ${fails[deep,dravimo]} == 0 ]] && echo 1 || echo 0)
  f_target deep_complete "$deep_ok" "deep chain ($deep_depth levels): every run exits 0 and the totals match find" deep
  f_le() { awk -v r="$1" -v m="$2" 'BEGIN{print (r !~ /^[0-9]+(\.[0-9]*)?$/) ? "-" : (r + 0 <= m + 0)}'; }
  if ((can_cold)); then
    f_crt() { f_has_tool "$1" && f_div "${cbest[big,dravimo]}" "${cbest[big,$1]}" || echo -; }
    if f_has_tool floor2; then
      r=$(f_crt floor2)
      f_target cold_big_vs_floor2 "$(f_le "$r" 1.0)" \
        "big tree, cold: dravimo ${cbest[big,dravimo]} s vs the two-thread floor ${cbest[big,floor2]} s (ratio $r, at most 1.00)" big
    fi
    if f_has_tool du; then
      r=$(f_crt du)
      f_target cold_big_vs_du "$(f_le "$r" 0.85)" \
        "big tree, cold: dravimo ${cbest[big,dravimo]} s vs du ${cbest[big,du]} s (ratio $r, at most 0.85)" big
    fi
  fi
  if [[ $growth_time != - ]]; then
    f_target growth_time "$(f_le "$growth_time" 1.5)" \
      "flat folders: time per entry grows x$growth_time from ${growth_trees[0]#growth-} to ${growth_trees[1]#growth-} entries (at most 1.50)"
    f_target growth_memory "$(f_le "$growth_mem" 1.5)" \
      "flat folders: memory per entry grows x$growth_mem from ${growth_trees[0]#growth-} to ${growth_trees[1]#growth-} entries (at most 1.50)"
  fi
  if ((${#window_benches[@]})); then
    # show_first is the folder's first showing after the scan read it (what a user
    # meets); show is a showing again, which the namespace's remembered order serves.
    for c in show_first show by_name by_size by_date by_type refresh; do
      f_target "grid_${c}_small" "$(f_le "${win[fgrd,$c,$small]:-}" 0.05)" \
        "grid, $small files: $c ${win[fgrd,$c,$small]:--} s (below 0.05)"
      f_target "grid_${c}_large" "$(f_le "${win[fgrd,$c,$large]:-}" 0.5)" \
        "grid, $large files: $c ${win[fgrd,$c,$large]:--} s (below 0.5)"
    done
    f_target nmsp_from_tree "$(f_le "${win[nmsp,tree,$small]:-}" 0.05)" \
      "namespace children of a read folder of $small files: ${win[nmsp,tree,$small]:--} s (below 0.05)"
    f_target event_loop_gap "$(f_le "${stall_gap[big]}" 100)" \
      "event loop while the big tree is read, and on selecting it again: longest gap ${stall_gap[big]} ms (below 100)"
    f_target event_loop_gap_deep "$(f_le "${stall_gap[deep]}" 100)" \
      "event loop while the deep chain is read, and on selecting it again: longest gap ${stall_gap[deep]} ms (below 100)"
  fi
  awk -v s="$scale" 'BEGIN{exit !(s < 1)}' &&
    echo "  (scale $scale: the targets are set for the full size; these verdicts are only indicative)"
  for kind in "${trees[@]}"; do ((fails[$kind,dravimo] == 0)) || ok=0; done
fi

rm -rf -- "$tmp"
echo
echo "run_bench: log in $log"
((ok)) || exit 1
exit 0
