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
declare -A entries
for kind in "${trees[@]}"; do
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
  /usr/bin/time -f '%M %U %S' -o "$tmp/rss" -- timeout -k 10 "$limit" "${cmd[@]}" >"$out" 2>"$tmp/$1.err" </dev/null || r_rc=$?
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

declare -A times peak fails median check_result cpus cpu
ok=1
echo
echo "run_bench: $(uname -sr), $(stat -f -c %T -- "$bench_dir") at $bench_dir, $(nproc) cores, scale $scale, $runs runs"
f_has_tool dravimo && echo "  dravimo: $exe"
f_has_tool du && echo "  du:      $(du --version | head -n 1)"
f_has_tool ncdu && echo "  ncdu:    $(ncdu -v)"
f_has_tool gdu && echo "  gdu:     $(gdu --version | head -n 1 | tr -s '\t ' ' ')"
for kind in "${trees[@]}"; do
  dir=$bench_dir/trees/$kind
  echo "run_bench: $kind ($((entries[$kind])) entries): warming the cache, then $runs rounds"
  for tool in "${tools[@]}"; do
    f_run "$tool" "$dir"
    times[$kind,$tool]=""
    cpus[$kind,$tool]=""
    peak[$kind,$tool]=0
    fails[$kind,$tool]=0
  done
  for ((round = 1; round <= runs; round++)); do
    # Each round starts with the next tool, so no tool always runs right after another.
    n=${#tools[@]}
    for ((i = 0; i < n; i++)); do
      tool=${tools[$(((i + round - 1) % n))]}
      f_run "$tool" "$dir"
      times[$kind,$tool]+=" $r_secs"
      cpus[$kind,$tool]+=" $r_cpu"
      ((r_kib > peak[$kind,$tool])) && peak[$kind,$tool]=$r_kib
      if ((r_rc != 0)); then
        fails[$kind,$tool]=$((fails[$kind,$tool] + 1))
        echo "  $tool exited $r_rc: $(head -c 300 "$tmp/$tool.err" | tr '\n' ' ')"
      fi
      echo "bench tree=$kind tool=$tool run=$round seconds=$r_secs cpu_s=$r_cpu maxrss_kib=$r_kib exit=$r_rc"
    done
  done
  for tool in "${tools[@]}"; do
    median[$kind,$tool]=$(f_median <<<"${times[$kind,$tool]}")
    cpu[$kind,$tool]=$(f_median <<<"${cpus[$kind,$tool]}")
  done
done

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
f_bpe() {  # tree: dravimo's resident bytes per entry over the empty folder
  [[ $1 != empty ]] && f_has_tool dravimo && ((entries[$1] > 0)) || { echo -; return; }
  f_div "$(((peak[$1,dravimo] - peak[empty,dravimo]) * 1024))" "${entries[$1]}" "%.1f"
}
f_ratio() { f_has_tool dravimo && f_has_tool "$2" && f_div "${median[$1,dravimo]}" "${median[$1,$2]}" || echo -; }
f_cell() {  # value tree tool: a value with "!" when the tool failed on that tree
  if ((fails[$2,$3] > 0)); then echo "$1!"; else echo "$1"; fi
}

for kind in "${trees[@]}"; do
  for tool in "${tools[@]}"; do
    line="bench-summary tree=$kind entries=${entries[$kind]} tool=$tool runs=$runs median_s=${median[$kind,$tool]}"
    line+=" median_cpu_s=${cpu[$kind,$tool]}"
    line+=" peak_rss_kib=${peak[$kind,$tool]} failed_runs=${fails[$kind,$tool]}"
    if [[ $tool == dravimo ]]; then
      for other in du ncdu gdu floor2; do f_has_tool $other && line+=" ratio_$other=$(f_ratio "$kind" $other)"; done
      line+=" bytes_per_entry=$(f_bpe "$kind")"
    fi
    echo "$line"
  done
done

echo
echo "Median wall time in seconds (runs per tool: $runs, warm cache; ratio < 1 means dravimo is faster)"
header=$(printf '%-6s %9s' tree entries)
for tool in "${tools[@]}"; do header+=$(printf ' %9s' "$tool"); done
for other in du ncdu gdu; do f_has_tool dravimo && f_has_tool $other && header+=$(printf ' %13s' "dravimo/$other"); done
echo "$header"
for kind in "${trees[@]}"; do
  row=$(printf '%-6s %9s' "$kind" "${entries[$kind]}")
  for tool in "${tools[@]}"; do row+=$(printf ' %9s' "$(f_cell "${median[$kind,$tool]}" "$kind" "$tool")"); done
  for other in du ncdu gdu; do f_has_tool dravimo && f_has_tool $other && row+=$(printf ' %13s' "$(f_ratio "$kind" $other)"); done
  echo "$row"
done
echo
echo "Median CPU time in seconds (user + system)"
header=$(printf '%-6s %9s' tree entries)
for tool in "${tools[@]}"; do header+=$(printf ' %9s' "$tool"); done
echo "$header"
for kind in "${trees[@]}"; do
  row=$(printf '%-6s %9s' "$kind" "${entries[$kind]}")
  for tool in "${tools[@]}"; do row+=$(printf ' %9s' "$(f_cell "${cpu[$kind,$tool]}" "$kind" "$tool")"); done
  echo "$row"
done
echo
echo "Peak resident memory in KiB (GNU time %M, highest of the runs)"
header=$(printf '%-6s %9s' tree entries)
for tool in "${tools[@]}"; do header+=$(printf ' %9s' "$tool"); done
f_has_tool dravimo && header+=$(printf ' %16s %8s' "dravimo B/entry" totals)
echo "$header"
for kind in "${trees[@]}"; do
  row=$(printf '%-6s %9s' "$kind" "${entries[$kind]}")
  for tool in "${tools[@]}"; do row+=$(printf ' %9s' "$(f_cell "${peak[$kind,$tool]}" "$kind" "$tool")"); done
  f_has_tool dravimo && row+=$(printf ' %16s %8s' "$(f_bpe "$kind")" "${check_result[$kind]:--}")
  echo "$row"
done
echo "(! = the tool exited non-zero in at least one run; B/entry = (peak on the tree - peak on empty) / entries)"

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
  awk -v s="$scale" 'BEGIN{exit !(s < 1)}' &&
    echo "  (scale $scale: the targets are set for the full size; these verdicts are only indicative)"
  for kind in "${trees[@]}"; do ((fails[$kind,dravimo] == 0)) || ok=0; done
fi

rm -rf -- "$tmp"
echo
echo "run_bench: log in $log"
((ok)) || exit 1
exit 0
