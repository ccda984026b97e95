#!/usr/bin/env bash
# Runs COMMAND... with a throwaway PostgreSQL server on loopback, then stops and removes the server
# whatever the command's outcome; exits with the command's status.
#
# The server lives in a temporary folder, listens on a free port of 127.0.0.1 only, and runs as an
# unprivileged user (the "postgres" system user when started as root). A database holding a slice
# of the demo schema is created, and the connection settings are exported as:
#   VANTARO_TEST_PG_HOST, VANTARO_TEST_PG_PORT, VANTARO_TEST_PG_DATABASE,
#   VANTARO_TEST_PG_USER, VANTARO_TEST_PG_PASSWORD
# Tests that need PostgreSQL skip themselves when these are not set.
#
# Example:  scripts/with-postgres.sh ctest --test-dir build --output-on-failure
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

PGBIN=${PGBIN:-}
if [ -z "$PGBIN" ]; then
    for candidate in /usr/lib/postgresql/*/bin; do
        [ -x "$candidate/initdb" ] && PGBIN=$candidate
    done
fi
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
    echo "$0: PostgreSQL server binaries not found (set PGBIN)" >&2
    exit 1
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-pg.XXXXXX")
as_owner=()
if [ "$(id -u)" = 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin postgres
    fi
    chown postgres: "$workdir"
    as_owner=(runuser -u postgres --)
fi
chmod 700 "$workdir"
data="$workdir/data"

cleanup() {
    local status=$?
    if [ -f "$data/postmaster.pid" ]; then
        "${as_owner[@]}" "$PGBIN/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$workdir"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

. "$(dirname "${BASH_SOURCE[0]}")/free-port.sh"

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
( umask 077; printf '%s\n' "$password" > "$workdir/pwfile" )
[ ${#as_owner[@]} -eq 0 ] || chown postgres: "$workdir/pwfile"

if ! "${as_owner[@]}" "$PGBIN/initdb" -D "$data" -U vantaro --pwfile="$workdir/pwfile" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$workdir/initdb.log" 2>&1; then
    cat "$workdir/initdb.log" >&2
    exit 1
fi
rm -f "$workdir/pwfile"

started=no
for attempt in 1 2 3; do
    port=$(free_port)
    if "${as_owner[@]}" "$PGBIN/pg_ctl" -D "$data" -l "$workdir/server.log" -w -t 30 \
            -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$workdir -c fsync=off" \
            start >/dev/null 2>&1; then
        started=yes
        break
    fi
done
if [ "$started" != yes ]; then
    echo "$0: the PostgreSQL server did not start:" >&2
    cat "$workdir/server.log" >&2 || true
    exit 1
fi

export VANTARO_TEST_PG_HOST=127.0.0.1
export VANTARO_TEST_PG_PORT=$port
export VANTARO_TEST_PG_DATABASE=vantaro_test
export VANTARO_TEST_PG_USER=vantaro
export VANTARO_TEST_PG_PASSWORD=$password

PGPASSWORD=$password "$PGBIN/psql" -q -h 127.0.0.1 -p "$port" -U vantaro -d postgres -v ON_ERROR_STOP=1 \
    -c "create database vantaro_test encoding 'UTF8' template template0" >/dev/null

# A slice of the demo hospital schema.
PGPASSWORD=$password "$PGBIN/psql" -q -h 127.0.0.1 -p "$port" -U vantaro -d vantaro_test -v ON_ERROR_STOP=1 \
    -f "$(dirname "$0")/test-schema.sql" >/dev/null

set +e
"$@"
status=$?
set -e
exit "$status"
