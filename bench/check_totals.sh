#!/usr/bin/env bash
# check_totals.sh DIR [EXE]: compares the totals of `EXE --scan DIR` with what find counts
# on the same file system, and exits 0 when they match, 1 when they do not (or the scan
# failed), 2 on wrong usage.
#
# EXE defaults to $DRAVIMO_EXE, else build/bench/app/dravimo of this repository. A scan
# still running after $DRAVIMO_BENCH_TIMEOUT seconds (default 900) is stopped and fails.
#
# What find counts, matching the scan's contract:
#   files   = every non-directory entry below DIR, symlinks included and not followed
#   folders = directories below DIR, DIR itself not counted; a mount point of another
#             file system counts (find -xdev lists it but does not enter it)
#   bytes   = sum of the lstat sizes of those files
# cluster_bytes is shown beside each file size rounded up to the file system's fragment
# size, for information only: the program's options can change how it rounds.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 || -z $1 ]]; then
  echo "usage: $0 DIR [EXE]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
exe=${2:-${DRAVIMO_EXE:-$here/build/bench/app/dravimo}}
if [[ ! -d $dir ]]; then
  echo "check_totals: $dir is not a folder" >&2
  exit 2
fi
if [[ ! -x $exe ]]; then
  echo "check_totals: $exe is not an executable (build it or set DRAVIMO_EXE)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The scan first, so that a warm cache serves find afterwards rather than the scan.
rc=0
timeout -k 10 "${DRAVIMO_BENCH_TIMEOUT:-900}" "$exe" --scan "$dir" >"$work/scan.out" 2>"$work/scan.err" </dev/null || rc=$?
line=$(grep -E '^files=[0-9]+ folders=[0-9]+ bytes=[0-9]+ cluster_bytes=[0-9]+$' "$work/scan.out" | tail -n 1 || true)

# Sizes are summed in two parts (below and above 10^9) so that awk's doubles stay
# exact on trees of many terabytes of sparse files; mawk's %d would also clamp at 2^31.
cluster=$(stat -f -c %S -- "$dir")
find_rc=0
find "$dir" -xdev ! -type d -printf '%s\n' 2>"$work/find.err" >"$work/sizes" || find_rc=$?
find "$dir" -xdev -mindepth 1 -type d -printf 'x' 2>>"$work/find.err" >"$work/dirs" || find_rc=$?
read -r e_files e_bytes e_cluster < <(awk -v c="$cluster" '
  function big(hi, lo) { return hi > 0 ? sprintf("%.0f%09.0f", hi, lo) : sprintf("%.0f", lo) }
  {
    n++
    lo += $1 % 1e9; hi += int($1 / 1e9)
    k = int(($1 + c - 1) / c) * c
    clo += k % 1e9; chi += int(k / 1e9)
    if (lo >= 1e9) { hi += int(lo / 1e9); lo = lo % 1e9 }
    if (clo >= 1e9) { chi += int(clo / 1e9); clo = clo % 1e9 }
  }
  END { printf "%.0f %s %s\n", n, big(hi, lo), big(chi, clo) }' "$work/sizes")
e_folders=$(wc -c <"$work/dirs")
e_folders=${e_folders// /}

echo "check_totals: $dir"
if ((find_rc != 0)); then
  echo "  warning: find reported errors, the expected figures may be short:" >&2
  head -n 5 "$work/find.err" | sed 's/^/    /' >&2
fi
if ((rc != 0)) || [[ -z $line ]]; then
  echo "  MISMATCH: the scan exited $rc$([[ -z $line ]] && echo ' without a totals line')"
  sed -n '1,10p' "$work/scan.err" | sed 's/^/    scan: /'
  echo "  expected: files=$e_files folders=$e_folders bytes=$e_bytes"
  exit 1
fi

declare -A got
for kv in $line; do got[${kv%%=*}]=${kv#*=}; done
status=0
f_compare() {  # name expected
  if [[ ${got[$1]} == "$2" ]]; then
    printf '  %-13s match     %s\n' "$1" "$2"
  else
    printf '  %-13s MISMATCH  scan %s, find %s\n' "$1" "${got[$1]}" "$2"
    status=1
  fi
}
f_compare files "$e_files"
f_compare folders "$e_folders"
f_compare bytes "$e_bytes"
if [[ ${got[cluster_bytes]} == "$e_cluster" ]]; then
  printf '  %-13s %s (same as sizes rounded to %s-byte clusters; not checked)\n' cluster_bytes "${got[cluster_bytes]}" "$cluster"
else
  printf '  %-13s %s (sizes rounded to %s-byte clusters give %s; not checked)\n' cluster_bytes "${got[cluster_bytes]}" "$cluster" "$e_cluster"
fi
if ((status == 0)); then echo "  result: match"; else echo "  result: MISMATCH"; fi
exit "$status"
