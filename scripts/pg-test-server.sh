# A throwaway PostgreSQL server for the tests. Source this file, then:
#
#   pg_test_start   makes a new cluster in a temporary folder, starts it on a
#                   Unix socket in that folder only (no TCP), with trust
#                   authentication for that socket only, and exports
#                   VORNIK_TEST_PG="host=<folder> port=<port> user=<user> dbname=postgres"
#   pg_test_stop    stops the server and removes the folder
#
# The server never runs as root: when the script runs as root it uses the
# system user "vornik-pgtest", made here if it is missing. Nothing is read
# from standard input.
#
# Trust authentication makes whoever reaches the socket a superuser, who
# can run programs as the server's user. So the folder and the socket are
# open to the server's user alone (and to root, which runs the tests when
# the server runs as "vornik-pgtest"); no other local user gets in.

_vornik_pg_dir=""
_vornik_pg_user=""

_vornik_pg_as_user() {
  # From the server's folder, which that user can always enter.
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$_vornik_pg_dir" && runuser -u "$_vornik_pg_user" -- "$@" </dev/null)
  else
    (cd "$_vornik_pg_dir" && "$@" </dev/null)
  fi
}

_vornik_pg_bindir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; then
    echo "pg-test-server: PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)" >&2
    return 1
  fi
  echo "$dir"
}

pg_test_start() {
  local bindir port=5432
  bindir=$(_vornik_pg_bindir) || return 1

  if [ "$(id -u)" -eq 0 ]; then
    _vornik_pg_user=vornik-pgtest
    if ! id -u "$_vornik_pg_user" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$_vornik_pg_user" || { echo "pg-test-server: cannot create user $_vornik_pg_user" >&2; return 1; }
    fi
  else
    _vornik_pg_user=$(id -un)
  fi

  _vornik_pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/vornik-pg.XXXXXX") || return 1
  chmod 700 "$_vornik_pg_dir"
  mkdir "$_vornik_pg_dir/data"
  if [ "$(id -u)" -eq 0 ]; then
    chown "$_vornik_pg_user" "$_vornik_pg_dir" "$_vornik_pg_dir/data"
  fi
  chmod 700 "$_vornik_pg_dir/data"

  # The C locale makes "order by" compare bytes, as SQLite does, so the
  # same cases give the same order on both engines.
  if ! _vornik_pg_as_user "$bindir/initdb" -D "$_vornik_pg_dir/data" -U "$_vornik_pg_user" \
      --auth=trust --encoding=UTF8 --locale=C --no-sync >"$_vornik_pg_dir/initdb.log" 2>&1; then
    echo "pg-test-server: initdb failed:" >&2
    cat "$_vornik_pg_dir/initdb.log" >&2
    pg_test_stop
    return 1
  fi

  # Only the Unix socket in the temporary folder, and trust only for it.
  cat >>"$_vornik_pg_dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$_vornik_pg_dir'
unix_socket_permissions = 0700
port = $port
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
EOF
  printf 'local all all trust\n' >"$_vornik_pg_dir/data/pg_hba.conf"

  if ! _vornik_pg_as_user "$bindir/pg_ctl" -D "$_vornik_pg_dir/data" -l "$_vornik_pg_dir/server.log" \
      -w -t 60 start >/dev/null 2>&1; then
    echo "pg-test-server: the server did not start:" >&2
    cat "$_vornik_pg_dir/server.log" >&2 2>/dev/null
    pg_test_stop
    return 1
  fi

  export VORNIK_TEST_PG="host=$_vornik_pg_dir port=$port user=$_vornik_pg_user dbname=postgres"
  echo "pg-test-server: PostgreSQL running on $_vornik_pg_dir (user $_vornik_pg_user)"
}

pg_test_stop() {
  local bindir
  if [ -z "$_vornik_pg_dir" ]; then
    return 0
  fi
  if [ -f "$_vornik_pg_dir/data/postmaster.pid" ] && bindir=$(_vornik_pg_bindir); then
    _vornik_pg_as_user "$bindir/pg_ctl" -D "$_vornik_pg_dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$_vornik_pg_dir"
  _vornik_pg_dir=""
  unset VORNIK_TEST_PG
  return 0
}
