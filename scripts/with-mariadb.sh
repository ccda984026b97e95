#!/usr/bin/env bash
# Runs COMMAND... with a throwaway MariaDB server on loopback, then stops it by its process id and
# removes it whatever the command's outcome; exits with the command's status.
#
# The server lives in a temporary folder, listens on a free port of 127.0.0.1 only, and runs as an
# unprivileged user (the "mysql" system user when started as root). A database holding a slice of the
# demo schema is created, and the connection settings are exported as:
#   VANTARO_TEST_MY_HOST, VANTARO_TEST_MY_PORT, VANTARO_TEST_MY_DATABASE,
#   VANTARO_TEST_MY_USER, VANTARO_TEST_MY_PASSWORD
# When the build has generated the demo hospital (build/program/hospital.db), it is loaded into the
# database named by VANTARO_TEST_MY_DEMO_DATABASE. Tests that need MariaDB skip themselves when these
# are not set.
#
# Example:  scripts/with-mariadb.sh ctest --test-dir build --output-on-failure
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

server=$(command -v mariadbd || true)
[ -n "$server" ] || server=/usr/sbin/mariadbd
install_db=$(command -v mariadb-install-db || true)
client=$(command -v mariadb || true)
if [ ! -x "$server" ] || [ -z "$install_db" ] || [ -z "$client" ]; then
    echo "$0: MariaDB server programs not found (Debian package mariadb-server)" >&2
    exit 1
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-my.XXXXXX")
run_as=()
user_opt=()
if [ "$(id -u)" = 0 ]; then
    if ! id mysql >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin mysql
    fi
    chown mysql: "$workdir"
    run_as=(runuser -u mysql --)
    user_opt=(--user=mysql)
fi
chmod 700 "$workdir"
data="$workdir/data"
socket="$workdir/mysqld.sock"
pid=""

cleanup() {
    local status=$?
    # The server's own process id (runuser stands between it and this script when run as root).
    if [ -s "$workdir/mysqld.pid" ]; then
        pid=$(cat "$workdir/mysqld.pid")
    fi
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

. "$(dirname "${BASH_SOURCE[0]}")/free-port.sh"

if ! "${run_as[@]}" "$install_db" --no-defaults --datadir="$data" --auth-root-authentication-method=socket \
        --skip-test-db --skip-name-resolve "${user_opt[@]}" >"$workdir/install.log" 2>&1; then
    cat "$workdir/install.log" >&2
    exit 1
fi

started=no
for attempt in 1 2 3; do
    port=$(free_port)
    "${run_as[@]}" "$server" --no-defaults --datadir="$data" --socket="$socket" --port="$port" \
        --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$workdir/mysqld.pid" --log-error="$workdir/server.log" \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --skip-log-bin "${user_opt[@]}" >>"$workdir/server.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        if "$client" --no-defaults --socket="$socket" -u root -e 'select 1' >/dev/null 2>&1; then
            started=yes
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ "$started" = yes ] && break
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
done
if [ "$started" != yes ]; then
    echo "$0: the MariaDB server did not start:" >&2
    cat "$workdir/server.out" "$workdir/server.log" >&2 || true
    exit 1
fi

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
export VANTARO_TEST_MY_HOST=127.0.0.1
export VANTARO_TEST_MY_PORT=$port
export VANTARO_TEST_MY_DATABASE=vantaro_test
export VANTARO_TEST_MY_USER=vantaro
export VANTARO_TEST_MY_PASSWORD=$password

{
    cat <<SQL
create database vantaro_test character set utf8mb4;
create user 'vantaro'@'127.0.0.1' identified by '$password';
grant all on *.* to 'vantaro'@'127.0.0.1';
use vantaro_test;
SQL
    cat "$(dirname "$0")/test-schema.sql"
} | "$client" --no-defaults --socket="$socket" -u root --default-character-set=utf8mb4

# The whole demo hospital in a database of its own, when the build has generated it.
build="${VANTARO_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}"
if [ -x "$build/bin/vantaro_demo_gen" ] && [ -f "$build/program/hospital.db" ]; then
    "$client" --no-defaults --socket="$socket" -u root -e 'create database vantaro_demo character set utf8mb4'
    "$build/bin/vantaro_demo_gen" --mysql "$build/program/hospital.db" \
        | "$client" --no-defaults --socket="$socket" -u root --default-character-set=utf8mb4 vantaro_demo
    export VANTARO_TEST_MY_DEMO_DATABASE=vantaro_demo
fi

set +e
"$@"
status=$?
set -e
exit "$status"
