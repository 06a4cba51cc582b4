#!/usr/bin/env bash
# Loading and saving big scripts: CEditorText against iconv, which only converts the bytes
# to UTF-16 (the floor), on the same 100 MB UTF-8 and windows-1252 files. Alternating
# rounds, medians. Ends with "ratio <name> <value>" lines.
#
#   bench/compare-textload.sh [build-folder] [megabytes] [rounds]
set -euo pipefail

BUILD=${1:-build}
MB=${2:-100}
ROUNDS=${3:-5}
BENCH="$BUILD/bin/textload_bench"
[[ -x "$BENCH" ]] || { echo "compare-textload: $BENCH is missing (build with -DMORVANE_BENCH=ON)" >&2; exit 1; }
command -v iconv >/dev/null || { echo "compare-textload: iconv is missing" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
field() { awk -v k="$1" '$1==k {print $2}' "$2"; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a - b}'; }
over() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

run_kind() {  # kind iconv-charset
  local kind=$1 charset=$2 file="$WORK/$1.sql"
  "$BENCH" --generate "$kind" "$MB" "$file"
  local loads=() saves=() peaks=() floors=() back=()
  for ((r = 1; r <= ROUNDS; r++)); do
    "$BENCH" "$file" >"$WORK/out"
    loads+=("$(field load_seconds "$WORK/out")")
    saves+=("$(field save_seconds "$WORK/out")")
    peaks+=("$(awk '$1=="peak_bytes"{p=$2} $1=="utf16_bytes"{u=$2} END {printf "%.3f", p/u}' "$WORK/out")")
    local t0 t1
    t0=$(now); iconv -f "$charset" -t UTF-16LE "$file" >"$WORK/u16"; t1=$(now)
    floors+=("$(minus "$t1" "$t0")")
    # The way back, to a file on the same disk with the same flush as a save.
    t0=$(now); iconv -f UTF-16LE -t "$charset" "$WORK/u16" >"$WORK/back"; sync "$WORK/back"; t1=$(now)
    back+=("$(minus "$t1" "$t0")")
    rm -f "$WORK/u16" "$WORK/back"
  done
  local load save peak floor floorBack
  load=$(printf '%s\n' "${loads[@]}" | median)
  save=$(printf '%s\n' "${saves[@]}" | median)
  peak=$(printf '%s\n' "${peaks[@]}" | median)
  floor=$(printf '%s\n' "${floors[@]}" | median)
  floorBack=$(printf '%s\n' "${back[@]}" | median)
  echo "$kind: load ${load}s (iconv ${floor}s), save ${save}s (iconv back ${floorBack}s), peak memory ${peak}x the UTF-16 text"
  printf 'ratio textload_%s_load %s\n' "$kind" "$(over "$load" "$floor")" >>"$WORK/ratios"
  printf 'ratio textload_%s_save %s\n' "$kind" "$(over "$save" "$floorBack")" >>"$WORK/ratios"
  printf 'ratio textload_%s_peak_memory %.2f\n' "$kind" "$peak" >>"$WORK/ratios"
}

echo "== $MB MB scripts, $ROUNDS rounds, $(nproc) cores"
run_kind utf8 UTF-8
run_kind ansi WINDOWS-1252

"$BENCH" --undo 200000 >"$WORK/undo"
echo "undo: one step of 200000 replacements: $(field step_seconds "$WORK/undo")s to make," \
  "$(field undo_seconds "$WORK/undo")s to undo, $(field redo_seconds "$WORK/undo")s to redo;" \
  "$(field undo_records "$WORK/undo") records, $(field undo_accounted "$WORK/undo") bytes accounted," \
  "$(field undo_rss_growth_bytes "$WORK/undo") bytes of memory"
cat "$WORK/ratios"
