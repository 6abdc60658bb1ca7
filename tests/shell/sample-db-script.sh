#!/usr/bin/env bash
# The shipped sample script run by hand makes the database that the program
# makes from it:
#   - the sqlite3 shell reads it without a message and makes a database
#     whose dump (schema and rows) is that of the default database the
#     program creates on first use;
#   - psql -f runs it on PostgreSQL (when VORNIK_TEST_PG names a server)
#     and makes the same rows, the trigger Table1Changed and its function,
#     and the change log's triggers.
#
#   tests/shell/sample-db-script.sh PROGRAM SCRIPT
set -euo pipefail
program=$1
script=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/vornik-sample-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "sample-db-script: $*" >&2
  failures=$((failures + 1))
}
command -v sqlite3 >/dev/null || { echo "sample-db-script: no sqlite3 shell (package sqlite3)" >&2; exit 1; }

# ---- the sqlite3 shell beside the program's own provisioning ----
said=$(sqlite3 -bail "$work/shell.sqlite" <"$script" 2>&1) || fail "the sqlite3 shell failed on $script: $said"
[ -z "$said" ] || fail "the sqlite3 shell said: $said"
# --new-form opens the alias, which makes the default database first.
env -u VORNIK_ALIASES XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$program" --new-form TEST_DB Table1 >/dev/null 2>"$work/program.err" ||
  fail "$program --new-form failed: $(cat "$work/program.err")"
made="$work/data/vornik/test_db.sqlite"
[ -f "$made" ] || fail "the program made no $made"
dump() { sqlite3 "$1" .dump; }
if [ -f "$made" ] && [ "$(dump "$work/shell.sqlite")" != "$(dump "$made")" ]; then
  fail "the sqlite3 shell's database differs from the program's:"
  diff <(dump "$made") <(dump "$work/shell.sqlite") >&2 || true
fi
rows=$(sqlite3 "$work/shell.sqlite" 'select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM')
[ "$(wc -l <<<"$rows")" -eq 6 ] || fail "the sqlite3 shell's Table1 holds not 6 rows: $rows"

# ---- psql ----
if [ -n "${VORNIK_TEST_PG:-}" ]; then
  database="vornik_sample_$$"
  server=${VORNIK_TEST_PG/dbname=postgres/dbname=$database}
  psql "$VORNIK_TEST_PG" -qc "CREATE DATABASE $database"
  if said=$(psql "$server" -q -v ON_ERROR_STOP=1 -f "$script" 2>&1); then
    [ -z "$said" ] || fail "psql said: $said"
    got=$(psql "$server" -At -c 'select SEQNUM, CODE, DESCRIPTION from Table1 order by SEQNUM')
    [ "$got" = "$rows" ] || fail "psql made other rows than the sqlite3 shell: $got"
    trigger=$(psql "$server" -At -c "select tgname, tgfoid::regproc from pg_trigger where tgrelid = 'table1'::regclass and not tgisinternal order by tgname")
    logged="table1loggeddelete|vornik_log_change_table1
table1loggedinsert|vornik_log_change_table1
table1loggedtruncate|vornik_log_change
table1loggedupdate|vornik_log_change_table1"
    [ "$trigger" = "table1changed|vornik_notify_change
$logged" ] || fail "psql made no trigger Table1Changed and change log triggers: '$trigger'"
  else
    fail "psql -f failed: $said"
  fi
  psql "$VORNIK_TEST_PG" -qc "DROP DATABASE $database"
elif [ -n "${VORNIK_REQUIRE_PG:-}" ]; then
  fail "VORNIK_REQUIRE_PG is set but VORNIK_TEST_PG names no server"
fi

[ "$failures" -eq 0 ] || exit 1
echo "sample-db-script: the sqlite3 shell and psql make the program's sample database"
