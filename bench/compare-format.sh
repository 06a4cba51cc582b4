#!/usr/bin/env bash
# Formatting SQL side by side: `morvane-cli format` against the npm package sql-formatter
# (language db2) on a 4 MB input and Debian's pg_format on a 1 MB input (it grows worse than
# linearly), in one run, rounds alternating, medians compared. Then the parser's throughput
# and peak memory on a 50 MB script (format_bench).
#
#   bench/compare-format.sh            (BUILD=build ROUNDS=5)
#
# Inputs come from the DB2 script corpus (MORVANE_CORPUS_DIR, else ../shared/corpus beside
# the project): only files that are valid UTF-8 and that both peers format without error, so
# every tool reads the same SQL. sql-formatter is installed into $BUILD/bench-node (never
# globally). Ends with:
#   ratio format-sql-formatter <morvane / peer>
#   ratio format-pgformatter <morvane / peer>
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
[[ "$BUILD" = /* ]] || BUILD="$root/$BUILD"
ROUNDS=${ROUNDS:-5}
corpus=${MORVANE_CORPUS_DIR:-$root/../shared/corpus}
cli="$BUILD/bin/morvane-cli"
bench="$BUILD/bin/format_bench"
node_dir="$BUILD/bench-node"
sqlf="$node_dir/node_modules/.bin/sql-formatter"

command -v pg_format >/dev/null || { echo "compare-format: pg_format is not installed (scripts/install-deps: pgformatter)" >&2; exit 1; }
[[ -x "$cli" ]] || { echo "compare-format: $cli missing; build it: cmake --build $BUILD --target morvane-cli" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "compare-format: $bench missing; configure with -DMORVANE_BENCH=ON and build format_bench" >&2; exit 1; }
[[ -d "$corpus" ]] || { echo "compare-format: no DB2 script corpus at $corpus (set MORVANE_CORPUS_DIR)" >&2; exit 1; }
if [[ ! -x "$sqlf" ]]; then
  command -v npm >/dev/null || { echo "compare-format: npm is needed to install sql-formatter into $node_dir" >&2; exit 1; }
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund --silent sql-formatter >/dev/null
fi

tmp=$(mktemp -d)
chmod 700 "$tmp"
trap 'rm -rf "$tmp"' EXIT

# Files both peers accept.
: > "$tmp/accepted.sql"
n=0 kept=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  iconv -f UTF-8 -t UTF-8 "$f" > /dev/null 2>&1 || continue
  "$sqlf" -l db2 "$f" > /dev/null 2>&1 || continue
  pg_format "$f" > /dev/null 2>&1 || continue
  cat "$f" >> "$tmp/accepted.sql"
  printf '\n' >> "$tmp/accepted.sql"
  kept=$((kept + 1))
done < <(find "$corpus" -type f \( -name '*.db2' -o -name '*.sql' \) -print0 | sort -z)
[[ -s "$tmp/accepted.sql" ]] || { echo "compare-format: no corpus file is accepted by both peers" >&2; exit 1; }
echo "corpus: $kept of $n files accepted by both peers ($(wc -c < "$tmp/accepted.sql") bytes)"

# Repeats the accepted scripts to at least $2 bytes, cut at a file boundary.
grow() {
  local out=$1 size=$2
  : > "$out"
  while (( $(stat -c %s "$out") < size )); do cat "$tmp/accepted.sql" >> "$out"; done
}
grow "$tmp/in4.sql" $((4 * 1024 * 1024))
grow "$tmp/in1.sql" $((1 * 1024 * 1024))
grow "$tmp/in50.sql" $((50 * 1024 * 1024))
echo "inputs: $(stat -c %s "$tmp/in4.sql") bytes (sql-formatter), $(stat -c %s "$tmp/in1.sql") bytes (pg_format)"

elapsed_ns() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm-up.
"$cli" format "$tmp/in1.sql" > /dev/null
"$sqlf" -l db2 "$tmp/in1.sql" > /dev/null
pg_format "$tmp/in1.sql" > /dev/null

m4=() s4=() m1=() p1=()
for ((r = 1; r <= ROUNDS; ++r)); do
  m4+=("$(elapsed_ns "$cli" format "$tmp/in4.sql")")
  s4+=("$(elapsed_ns "$sqlf" -l db2 "$tmp/in4.sql")")
  m1+=("$(elapsed_ns "$cli" format "$tmp/in1.sql")")
  p1+=("$(elapsed_ns pg_format "$tmp/in1.sql")")
done
M4=$(printf '%s\n' "${m4[@]}" | median)
S4=$(printf '%s\n' "${s4[@]}" | median)
M1=$(printf '%s\n' "${m1[@]}" | median)
P1=$(printf '%s\n' "${p1[@]}" | median)

"$bench" "$tmp/in50.sql"
"$bench" "$tmp/in50.sql" --format

awk -v m4="$M4" -v s4="$S4" -v m1="$M1" -v p1="$P1" 'BEGIN {
  printf "morvane-cli format 4 MB median %.3f s; sql-formatter (db2) median %.3f s\n", m4 / 1e9, s4 / 1e9
  printf "morvane-cli format 1 MB median %.3f s; pg_format median %.3f s\n", m1 / 1e9, p1 / 1e9
  printf "ratio format-sql-formatter %.4f\n", m4 / s4
  printf "ratio format-pgformatter %.4f\n", m1 / p1
}'
