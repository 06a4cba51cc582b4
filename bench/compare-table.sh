#!/usr/bin/env bash
# The result table side by side with an in-memory table of the sqlite3 CLI: the same
# 1,000,000 rows x 10 columns, the same operations on loaded data (sort by an integer and by a
# text column, group by a 1,000-value column, a contains filter, a decimal sum), and the load
# timed on its own. Rounds alternate between the two; the medians are compared.
#
#   bench/compare-table.sh [build folder (default build-rel)]      ROUNDS=3 by default
#
# Ends with one line per operation: ratio <name> <morvane seconds / sqlite3 seconds>.
set -euo pipefail

BUILD=${1:-build-rel}
ROUNDS=${ROUNDS:-3}
BENCH="$BUILD/bin/table_bench"
[[ -x "$BENCH" ]] || { echo "missing $BENCH: build with -DMORVANE_BENCH=ON (RelWithDebInfo)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed (scripts/install-deps)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BENCH" --write-csv "$WORK/data.csv"

# Every operation is labelled with ".print op <name>"; ".timer on" reports its run time (it
# prints even while the rows go to /dev/null). A sort or a grouping gives the rows in order,
# as the table does: the row ids are written to /dev/null.
cat > "$WORK/ops.sql" <<'SQL'
CREATE TABLE t(i1 INTEGER, g1000 INTEGER, b INTEGER, d NUMERIC, f REAL, dt TEXT, ts TEXT, c1 TEXT, v12 TEXT, v40 TEXT);
SELECT 'load_start', (julianday('now') - 2440587.5) * 86400.0;
.import --csv --skip 1 data.csv t
SELECT 'load_end', (julianday('now') - 2440587.5) * 86400.0;
.timer on
.print op sort_integer
.output /dev/null
SELECT rowid FROM t ORDER BY i1;
.output stdout
.print op sort_text
.output /dev/null
SELECT rowid FROM t ORDER BY v12;
.output stdout
.print op group_1000
.output /dev/null
SELECT g1000, count(*) FROM t GROUP BY g1000;
.output stdout
.print op filter_contain
SELECT count(*) FROM t WHERE v40 LIKE '%abc%';
.print op sum_decimal
SELECT sum(d) FROM t;
SQL

# "<name> <seconds>" lines of one sqlite3 round.
sqlite_round() {
  (cd "$WORK" && sqlite3 -list :memory: < ops.sql) | awk -F'[| ]' '
    $1 == "load_start" { start = $2 }
    $1 == "load_end"   { printf "load %.6f\n", $2 - start }
    $1 == "op"         { op = $2 }
    /^Run Time:/       { if (op != "") { printf "%s %s\n", op, $4; op = "" } }'
}

morvane_round() {
  "$BENCH" --compare 2>/dev/null | awk '$1 == "morvane" { print $2, $3 }'
}

: > "$WORK/morvane.txt"
: > "$WORK/sqlite.txt"
for ((r = 1; r <= ROUNDS; r++)); do
  echo "round $r/$ROUNDS" >&2
  morvane_round >> "$WORK/morvane.txt"
  sqlite_round >> "$WORK/sqlite.txt"
done

median() {  # median of the values for one operation in a file
  awk -v op="$1" '$1 == op { print $2 }' "$2" | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

printf '%-16s %12s %12s\n' operation morvane sqlite3
for op in load sort_integer sort_text group_1000 filter_contain sum_decimal; do
  m=$(median "$op" "$WORK/morvane.txt")
  s=$(median "$op" "$WORK/sqlite.txt")
  printf '%-16s %12s %12s\n' "$op" "$m" "$s"
done
u=$(median unfilter "$WORK/morvane.txt")
printf '%-16s %12s %12s\n' unfilter "$u" "-"
for op in load sort_integer sort_text group_1000 filter_contain sum_decimal; do
  m=$(median "$op" "$WORK/morvane.txt")
  s=$(median "$op" "$WORK/sqlite.txt")
  awk -v n="$op" -v m="$m" -v s="$s" 'BEGIN { if (s > 0) printf "ratio %s %.3f\n", n, m / s; else printf "ratio %s n/a (peer time below the timer resolution)\n", n }'
done
