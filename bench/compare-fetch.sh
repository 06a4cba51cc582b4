#!/usr/bin/env bash
# Fetch speed side by side: `morvane-cli query --format csv` against unixODBC's isql (8-bit,
# `isql -b -d,`) and iusql (wide, `iusql -b`), on the same query over the same data source:
#   SQLite ODBC   200,000 rows x 5 mixed columns
#   PostgreSQL    1,000,000 rows x 10 columns (psqlODBC Unicode driver, a private cluster)
# Every tool writes to /dev/null. The tools run alternately for ROUNDS rounds; the medians
# are compared, and the script ends with one line per comparison:
#   ratio <name> <morvane seconds / peer seconds>
#
# Usage: bench/compare-fetch.sh [build folder]      (default: build; ROUNDS=3, SQLITE_ROWS,
#        PG_ROWS to change the sizes)
# The data sources are registered in a generated odbc.ini / odbcinst.ini (ODBCSYSINI,
# ODBCINI) inside a private temporary folder: the machine's /etc files are never used.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
cli="$build/bin/morvane-cli"
ROUNDS="${ROUNDS:-3}"
SQLITE_ROWS="${SQLITE_ROWS:-200000}"
PG_ROWS="${PG_ROWS:-1000000}"

for tool in isql iusql sqlite3; do
  command -v "$tool" >/dev/null || { echo "compare-fetch: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
[[ -x "$cli" ]] || { echo "compare-fetch: $cli is missing: build it first (cmake --build $build --target morvane-cli)" >&2; exit 1; }

find_driver() {
  for d in /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc /usr/local/lib/odbc; do
    [[ -e "$d/$1" ]] && { echo "$d/$1"; return; }
  done
  echo "compare-fetch: ODBC driver $1 not found" >&2
  exit 1
}

# The PostgreSQL half runs inside a private cluster started for it.
if [[ "${COMPARE_FETCH_INNER:-}" != 1 ]]; then
  state="$build/bench-pg"
  rm -rf "$state"
  COMPARE_FETCH_INNER=1 exec "$here/tests/support/pg/pg-cluster" run "$state" -- "$0" "$build"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-bench.XXXXXX")"
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT

sqlite_driver="$(find_driver libsqlite3odbc.so)"
pg_driver="$(find_driver psqlodbcw.so)"
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
: >"$work/odbcinst.ini"

# --- data --------------------------------------------------------------------------------------
db="$work/fetch.db"
echo "compare-fetch: SQLite table of $SQLITE_ROWS rows" >&2
sqlite3 "$db" <<SQL
CREATE TABLE t(id INTEGER, name VARCHAR(40), amount DOUBLE, created DATE, note VARCHAR(60));
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < $SQLITE_ROWS)
INSERT INTO t SELECT i, 'name ' || i, i * 1.25, date('2020-01-01', '+' || (i % 1500) || ' days'),
  CASE WHEN i % 7 = 0 THEN NULL ELSE 'note, "quoted" ' || (i * 31 % 1000) END FROM s;
SQL

{
  echo "[bench_sqlite]"
  echo "Driver=$sqlite_driver"
  echo "Database=$db"
  echo
  echo "[bench_pg]"
  echo "Driver=$pg_driver"
  # The private cluster's connection string, one keyword per line.
  tr ";" "\n" <<<"$MORVANE_PG_CONNECT" | grep -v -i "^driver=" | grep -v "^$" | sed -e "s/^UID=/Username=/I" -e "s/^PWD=/Password=/I"
} >"$work/odbc.ini"

echo "compare-fetch: PostgreSQL table of $PG_ROWS rows" >&2
"$cli" query --connect "DSN=bench_pg" --sql "CREATE TABLE t AS SELECT i AS id, 'name ' || i AS name,
  (i * 1.25)::numeric(12,2) AS amount, i * 0.5::float8 AS ratio, DATE '2020-01-01' + (i % 1500) AS created,
  TIMESTAMP '2020-01-01 00:00:00' + i * INTERVAL '1 second' AS stamp, (i % 2 = 0) AS flag,
  CASE WHEN i % 7 = 0 THEN NULL ELSE 'note, \"quoted\" ' || (i * 31 % 1000) END AS note,
  (i % 100)::smallint AS small, md5(i::text)::varchar(32) AS hash
  FROM generate_series(1, $PG_ROWS) i" 2>/dev/null

sqlite_sql="SELECT id, name, amount, created, note FROM t"
pg_sql="SELECT id, name, amount, ratio, created, stamp, flag, note, small, hash FROM t"

# --- timing ------------------------------------------------------------------------------------
now() { date +%s.%N; }
# Runs one tool once and prints its seconds.
run_one() {
  local source="$1" sql="$2" tool="$3" start end
  start=$(now)
  case "$tool" in
    morvane) "$cli" query --connect "DSN=$source" --sql "$sql" --format csv >/dev/null 2>&1 ;;
    isql) echo "$sql" | isql "$source" -b -d, >/dev/null 2>&1 ;;
    iusql) echo "$sql" | iusql "$source" -b >/dev/null 2>&1 ;;
  esac
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
for source in bench_sqlite bench_pg; do
  sql="$sqlite_sql"
  [[ "$source" == bench_pg ]] && sql="$pg_sql"
  # Every tool once to warm caches, not counted.
  for tool in morvane isql iusql; do run_one "$source" "$sql" "$tool" >/dev/null; done
  for ((r = 1; r <= ROUNDS; r++)); do
    for tool in morvane isql iusql; do
      t=$(run_one "$source" "$sql" "$tool")
      times[$source.$tool]+="$t "
      echo "compare-fetch: $source round $r $tool ${t}s" >&2
    done
  done
done

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(. /etc/os-release && echo "$PRETTY_NAME")"
for source in bench_sqlite bench_pg; do
  name="${source#bench_}"
  m=$(tr ' ' '\n' <<<"${times[$source.morvane]}" | grep -v '^$' | median)
  i=$(tr ' ' '\n' <<<"${times[$source.isql]}" | grep -v '^$' | median)
  u=$(tr ' ' '\n' <<<"${times[$source.iusql]}" | grep -v '^$' | median)
  echo "median $name morvane ${m}s isql ${i}s iusql ${u}s"
  awk -v m="$m" -v p="$u" -v n="$name-iusql" 'BEGIN { printf "ratio %s %.3f\n", n, m / p }'
  awk -v m="$m" -v p="$i" -v n="$name-isql" 'BEGIN { printf "ratio %s %.3f\n", n, m / p }'
done
