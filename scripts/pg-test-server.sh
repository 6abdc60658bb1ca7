# Throwaway PostgreSQL servers for the tests. Source this file, then:
#
#   pg_test_start   makes two new clusters in a temporary folder and starts
#                   them, each on a Unix socket in a folder of its own (no
#                   TCP), with trust authentication for that socket only:
#                   - the shared server, for every test:
#                     VORNIK_TEST_PG="host=<folder> port=<port> user=<user> dbname=postgres"
#                   - a restartable server, for the tests that stop and start
#                     a server while they run, so that no other test loses
#                     its connection meanwhile:
#                     VORNIK_TEST_PG_RESTARTABLE="host=<folder2> port=<port> user=<user> dbname=postgres"
#                     VORNIK_TEST_PG_CTL=<program>, run as "<program> stop" or
#                     "<program> start" (it waits until the server has
#                     stopped or accepts connections). Tests that use it
#                     hold an exclusive lock (flock) on that program's file
#                     while they run, so that they take turns.
#                 - two pgbouncers in front of the shared server, one that
#                   pools sessions and one that pools transactions, each on
#                   a Unix socket in a folder of its own (trust for the
#                   server's user; any database name is passed through):
#                     VORNIK_TEST_PGBOUNCER_SESSION="host=<folder3> port=<port> user=<user> dbname=postgres"
#                     VORNIK_TEST_PGBOUNCER_TRANSACTION="host=<folder4> port=<port> user=<user> dbname=postgres"
#                   and a third that one connection fills (one server
#                   connection, a waiting client refused after 2 s):
#                     VORNIK_TEST_PGBOUNCER_FULL="host=<folder5> port=<port> user=<user> dbname=postgres"
#                   and a fourth that one connection fills and that keeps a
#                   waiting client for pgbouncer's default two minutes:
#                     VORNIK_TEST_PGBOUNCER_STALLED="host=<folder8> port=<port> user=<user> dbname=postgres"
#                   (not set when pgbouncer is not installed)
#                 - a streaming standby of the shared server (pg_basebackup
#                   -R), which takes no changes:
#                     VORNIK_TEST_PG_STANDBY="host=<folder6> port=<port> user=<user> dbname=postgres"
#                 - another, which a test promotes:
#                     VORNIK_TEST_PG_PROMOTABLE="host=<folder7> port=<port> user=<user> dbname=postgres"
#                     VORNIK_TEST_PG_PROMOTE_CTL=<program>, run as "<program> reset"
#                     (a new standby) or "<program> promote"; tests that use
#                     it hold an exclusive lock (flock) on its file
#   pg_test_stop    stops the servers and the pgbouncers and removes the
#                   folder
#
# The servers never run as root: when the script runs as root they run as
# the system user "vornik-pgtest", made here if it is missing. Nothing is
# read from standard input.
#
# Trust authentication makes whoever reaches a socket a superuser, who can
# run programs as the server's user. So the folder and the sockets are open
# to the server's user alone (and to root, which runs the tests when the
# servers run as "vornik-pgtest"); no other local user gets in.

_vornik_pg_dir=""
_vornik_pg_user=""

_vornik_pg_as_user() {
  # From the servers' folder, which that user can always enter.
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

# _vornik_pg_cluster BINDIR FOLDER PORT: makes a cluster in FOLDER/data that
# listens on a socket in FOLDER, and starts it.
_vornik_pg_cluster() {
  local bindir=$1 folder=$2 port=$3
  mkdir -p "$folder/data"
  if [ "$(id -u)" -eq 0 ]; then
    chown "$_vornik_pg_user" "$folder" "$folder/data"
  fi
  chmod 700 "$folder" "$folder/data"

  # The C locale makes "order by" compare bytes, as SQLite does, so the
  # same cases give the same order on both engines.
  if ! _vornik_pg_as_user "$bindir/initdb" -D "$folder/data" -U "$_vornik_pg_user" \
      --auth=trust --encoding=UTF8 --locale=C --no-sync >"$folder/initdb.log" 2>&1; then
    echo "pg-test-server: initdb failed:" >&2
    cat "$folder/initdb.log" >&2
    return 1
  fi

  # Only the Unix socket in the folder, and trust only for it.
  cat >>"$folder/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$folder'
unix_socket_permissions = 0700
port = $port
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF
  printf 'local all all trust\nlocal replication all trust\n' >"$folder/data/pg_hba.conf"

  if ! _vornik_pg_as_user "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" \
      -w -t 60 start >/dev/null 2>&1; then
    echo "pg-test-server: the server in $folder did not start:" >&2
    cat "$folder/server.log" >&2 2>/dev/null
    return 1
  fi
}

# _vornik_pg_bouncer FOLDER PORT MODE SERVERFOLDER SERVERPORT [SETTINGS]:
# starts a pgbouncer that pools in MODE (session, transaction) in front of
# the server on SERVERFOLDER, listening on a socket in FOLDER only, with
# the lines SETTINGS added to its configuration.
_vornik_pg_bouncer() {
  local folder=$1 port=$2 mode=$3 server=$4 serverport=$5 settings=${6:-}
  # A pooler of sessions holds a server connection for each client
  # connection; one of transactions shares a few.
  local poolsize=20
  [ "$mode" = session ] && poolsize=170
  mkdir -p "$folder"
  if [ "$(id -u)" -eq 0 ]; then
    chown "$_vornik_pg_user" "$folder"
  fi
  chmod 700 "$folder"
  printf '"%s" ""\n' "$_vornik_pg_user" >"$folder/users.txt"
  cat >"$folder/pgbouncer.ini" <<CONF
[databases]
* = host=$server port=$serverport
[pgbouncer]
listen_addr =
listen_port = $port
unix_socket_dir = $folder
unix_socket_mode = 0700
auth_type = trust
auth_file = $folder/users.txt
pool_mode = $mode
max_client_conn = 1000
default_pool_size = $poolsize

logfile = $folder/pgbouncer.log
pidfile = $folder/pgbouncer.pid
$settings
CONF
  if [ "$(id -u)" -eq 0 ]; then
    chown "$_vornik_pg_user" "$folder/users.txt" "$folder/pgbouncer.ini"
  fi
  if ! _vornik_pg_as_user pgbouncer -d -q "$folder/pgbouncer.ini" >"$folder/start.log" 2>&1; then
    echo "pg-test-server: pgbouncer ($mode) did not start:" >&2
    cat "$folder/start.log" "$folder/pgbouncer.log" >&2 2>/dev/null
    return 1
  fi
  # Until it accepts connections.
  local i
  for i in $(seq 1 50); do
    [ -S "$folder/.s.PGSQL.$port" ] && return 0
    sleep 0.1
  done
  echo "pg-test-server: pgbouncer ($mode) does not listen on $folder" >&2
  return 1
}

# _vornik_pg_standby BINDIR FOLDER PRIMARYFOLDER PORT: makes a streaming
# standby of the server on PRIMARYFOLDER (pg_basebackup -R) in
# FOLDER/data, listening on a socket in FOLDER, and starts it.
_vornik_pg_standby() {
  local bindir=$1 folder=$2 primary=$3 port=$4
  mkdir -p "$folder"
  if [ "$(id -u)" -eq 0 ]; then
    chown "$_vornik_pg_user" "$folder"
  fi
  chmod 700 "$folder"
  if ! _vornik_pg_as_user "$bindir/pg_basebackup" -h "$primary" -p "$port" -U "$_vornik_pg_user" \
      -D "$folder/data" -R -X stream -c fast --no-sync >"$folder/basebackup.log" 2>&1; then
    echo "pg-test-server: pg_basebackup failed:" >&2
    cat "$folder/basebackup.log" >&2
    return 1
  fi
  printf "unix_socket_directories = '%s'\n" "$folder" >>"$folder/data/postgresql.conf"
  if ! _vornik_pg_as_user "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" \
      -w -t 60 start >/dev/null 2>&1; then
    echo "pg-test-server: the standby in $folder did not start:" >&2
    cat "$folder/server.log" >&2 2>/dev/null
    return 1
  fi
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
  if [ "$(id -u)" -eq 0 ]; then
    chown "$_vornik_pg_user" "$_vornik_pg_dir"
  fi

  local shared="$_vornik_pg_dir" restartable="$_vornik_pg_dir/restartable"
  if ! _vornik_pg_cluster "$bindir" "$shared" "$port" ||
      ! _vornik_pg_cluster "$bindir" "$restartable" "$port"; then
    pg_test_stop
    return 1
  fi

  # A standby of the shared server, which takes no changes.
  if ! _vornik_pg_standby "$bindir" "$_vornik_pg_dir/standby" "$shared" "$port"; then
    pg_test_stop
    return 1
  fi

  # A second standby of the shared server, which a test promotes: its
  # program makes it anew ("reset": a new base backup, started) or
  # promotes it ("promote", waiting until it takes changes). Tests that
  # use it hold an exclusive lock (flock) on the program's file.
  local promotable="$_vornik_pg_dir/promotable"
  if ! _vornik_pg_standby "$bindir" "$promotable" "$shared" "$port"; then
    pg_test_stop
    return 1
  fi
  local promotectl="$_vornik_pg_dir/promote-ctl" run=""
  if [ "$(id -u)" -eq 0 ]; then
    run="runuser -u '$_vornik_pg_user' --"
  fi
  {
    echo '#!/bin/sh'
    echo '# Makes the promotable standby anew, or promotes it: promote-ctl reset|promote'
    echo "cd '$promotable' || exit 1"
    echo 'case "$1" in'
    echo "  reset)"
    echo "    [ -f data/postmaster.pid ] && $run '$bindir/pg_ctl' -D '$promotable/data' -m immediate -w -t 60 stop >/dev/null </dev/null"
    echo "    rm -rf '$promotable/data'"
    echo "    $run '$bindir/pg_basebackup' -h '$shared' -p '$port' -U '$_vornik_pg_user' -D '$promotable/data' -R -X stream -c fast --no-sync >/dev/null 2>&1 </dev/null || exit 1"
    echo "    printf \"unix_socket_directories = '%s'\\n\" '$promotable' >>'$promotable/data/postgresql.conf'"
    echo "    exec $run '$bindir/pg_ctl' -D '$promotable/data' -l '$promotable/server.log' -w -t 60 start >/dev/null </dev/null ;;"
    echo "  promote) exec $run '$bindir/pg_ctl' -D '$promotable/data' -w -t 60 promote >/dev/null </dev/null ;;"
    echo '  *) echo "usage: $0 reset|promote" >&2; exit 2 ;;'
    echo 'esac'
  } >"$promotectl"
  chmod 700 "$promotectl"

  # What the restart tests run to stop and start their server.
  local ctl="$_vornik_pg_dir/pg-ctl"
  {
    echo '#!/bin/sh'
    echo '# Stops or starts the restartable test server: pg-ctl stop|start'
    echo 'case "$1" in stop) mode="-m fast stop" ;; start) mode="start" ;; *) echo "usage: $0 stop|start" >&2; exit 2 ;; esac'
    if [ "$(id -u)" -eq 0 ]; then
      echo "cd '$restartable' && exec runuser -u '$_vornik_pg_user' -- '$bindir/pg_ctl' -D '$restartable/data' -l '$restartable/server.log' -w -t 60 \$mode >/dev/null </dev/null"
    else
      echo "cd '$restartable' && exec '$bindir/pg_ctl' -D '$restartable/data' -l '$restartable/server.log' -w -t 60 \$mode >/dev/null </dev/null"
    fi
  } >"$ctl"
  chmod 700 "$ctl"

  export VORNIK_TEST_PG="host=$shared port=$port user=$_vornik_pg_user dbname=postgres"
  export VORNIK_TEST_PG_RESTARTABLE="host=$restartable port=$port user=$_vornik_pg_user dbname=postgres"
  export VORNIK_TEST_PG_CTL="$ctl"
  export VORNIK_TEST_PG_PROMOTABLE="host=$promotable port=$port user=$_vornik_pg_user dbname=postgres"
  export VORNIK_TEST_PG_PROMOTE_CTL="$promotectl"
  export VORNIK_TEST_PG_STANDBY="host=$_vornik_pg_dir/standby port=$port user=$_vornik_pg_user dbname=postgres"
  echo "pg-test-server: PostgreSQL running on $shared, and a restartable one on $restartable (user $_vornik_pg_user)"

  if command -v pgbouncer >/dev/null 2>&1 || [ -x /usr/sbin/pgbouncer ]; then
    PATH="$PATH:/usr/sbin"
    local mode
    for mode in session transaction; do
      if ! _vornik_pg_bouncer "$_vornik_pg_dir/pgbouncer-$mode" 6432 "$mode" "$shared" "$port"; then
        pg_test_stop
        return 1
      fi
    done
    # A pool that one connection fills, and that gives up on a waiting
    # one after two seconds, for the tests of a full server.
    if ! _vornik_pg_bouncer "$_vornik_pg_dir/pgbouncer-full" 6432 session "$shared" "$port" \
        "$(printf 'max_db_connections = 1\nquery_wait_timeout = 2')"; then
      pg_test_stop
      return 1
    fi
    # One that one connection fills and that keeps a waiting client as
    # long as pgbouncer does by default (120 s), for the bound on a start.
    if ! _vornik_pg_bouncer "$_vornik_pg_dir/pgbouncer-stalled" 6432 session "$shared" "$port" \
        "max_db_connections = 1"; then
      pg_test_stop
      return 1
    fi
    export VORNIK_TEST_PGBOUNCER_STALLED="host=$_vornik_pg_dir/pgbouncer-stalled port=6432 user=$_vornik_pg_user dbname=postgres"
    export VORNIK_TEST_PGBOUNCER_FULL="host=$_vornik_pg_dir/pgbouncer-full port=6432 user=$_vornik_pg_user dbname=postgres"
    export VORNIK_TEST_PGBOUNCER_SESSION="host=$_vornik_pg_dir/pgbouncer-session port=6432 user=$_vornik_pg_user dbname=postgres"
    export VORNIK_TEST_PGBOUNCER_TRANSACTION="host=$_vornik_pg_dir/pgbouncer-transaction port=6432 user=$_vornik_pg_user dbname=postgres"
    echo "pg-test-server: pgbouncer pools sessions on $_vornik_pg_dir/pgbouncer-session and transactions on $_vornik_pg_dir/pgbouncer-transaction"
  else
    echo "pg-test-server: pgbouncer is not installed; the pooler tests are skipped" >&2
  fi
}

pg_test_stop() {
  local bindir folder
  if [ -z "$_vornik_pg_dir" ]; then
    return 0
  fi
  # The pgbouncers that pg_test_start started, by the ids in their files.
  for folder in "$_vornik_pg_dir/pgbouncer-session" "$_vornik_pg_dir/pgbouncer-transaction" \
      "$_vornik_pg_dir/pgbouncer-full" "$_vornik_pg_dir/pgbouncer-stalled"; do
    if [ -f "$folder/pgbouncer.pid" ]; then
      local pid
      pid=$(cat "$folder/pgbouncer.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  done
  if bindir=$(_vornik_pg_bindir); then
    for folder in "$_vornik_pg_dir/promotable" "$_vornik_pg_dir/standby" "$_vornik_pg_dir/restartable" \
        "$_vornik_pg_dir"; do
      if [ -f "$folder/data/postmaster.pid" ]; then
        _vornik_pg_as_user "$bindir/pg_ctl" -D "$folder/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
      fi
    done
  fi
  rm -rf "$_vornik_pg_dir"
  _vornik_pg_dir=""
  unset VORNIK_TEST_PG VORNIK_TEST_PG_RESTARTABLE VORNIK_TEST_PG_CTL VORNIK_TEST_PG_STANDBY
  unset VORNIK_TEST_PG_PROMOTABLE VORNIK_TEST_PG_PROMOTE_CTL
  unset VORNIK_TEST_PGBOUNCER_SESSION VORNIK_TEST_PGBOUNCER_TRANSACTION VORNIK_TEST_PGBOUNCER_FULL
  unset VORNIK_TEST_PGBOUNCER_STALLED
  return 0
}
