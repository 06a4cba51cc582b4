#!/usr/bin/env bash
# Colouring a large SQL script side by side: Morvane's colouring scanner (highlight_bench,
# every line coloured) against source-highlight (SQL language, output to /dev/null).
# Rounds alternate between the two; the medians are compared.
#
#   bench/compare-highlight.sh            (BUILD=build ROUNDS=7 LINES=200000)
#
# The script is built from the DB2 script corpus (MORVANE_CORPUS_DIR, else ../shared/corpus
# beside the project), repeated to LINES lines. Ends with: ratio highlight <morvane / peer>.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
[[ "$BUILD" = /* ]] || BUILD="$root/$BUILD"
ROUNDS=${ROUNDS:-7}
LINES=${LINES:-200000}
corpus=${MORVANE_CORPUS_DIR:-$root/../shared/corpus}
bench="$BUILD/bin/highlight_bench"

command -v source-highlight >/dev/null || { echo "compare-highlight: source-highlight is not installed (scripts/install-deps)" >&2; exit 1; }
[[ -x "$bench" ]] || { echo "compare-highlight: $bench missing; build it: cmake --build $BUILD --target highlight_bench" >&2; exit 1; }
[[ -d "$corpus" ]] || { echo "compare-highlight: no DB2 script corpus at $corpus (set MORVANE_CORPUS_DIR)" >&2; exit 1; }

tmp=$(mktemp -d)
chmod 700 "$tmp"
trap 'rm -rf "$tmp"' EXIT

find "$corpus" -type f \( -name '*.db2' -o -name '*.sql' \) -print0 | sort -z | xargs -0 cat > "$tmp/corpus.sql"
[[ -s "$tmp/corpus.sql" ]] || { echo "compare-highlight: the corpus holds no scripts" >&2; exit 1; }
: > "$tmp/script.sql"
while (( $(wc -l < "$tmp/script.sql") < LINES )); do cat "$tmp/corpus.sql" >> "$tmp/script.sql"; done
head -n "$LINES" "$tmp/script.sql" > "$tmp/input.sql"
echo "input: $(wc -l < "$tmp/input.sql") lines, $(wc -c < "$tmp/input.sql") bytes"

elapsed_ns() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up run of each (page cache, dictionary files of the peer).
"$bench" "$tmp/input.sql" > /dev/null
source-highlight -s sql -f esc -i "$tmp/input.sql" -o /dev/null

ours=() peer=()
for ((r = 1; r <= ROUNDS; ++r)); do
  ours+=("$(elapsed_ns "$bench" "$tmp/input.sql")")
  peer+=("$(elapsed_ns source-highlight -s sql -f esc -i "$tmp/input.sql" -o /dev/null)")
done
m=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median)
awk -v m="$m" -v p="$p" 'BEGIN {
  printf "morvane highlight_bench median %.3f s\n", m / 1e9
  printf "source-highlight median %.3f s\n", p / 1e9
  printf "ratio highlight %.4f\n", m / p
}'
