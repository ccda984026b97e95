#!/usr/bin/env bash
# Runs COMMAND... with a private CUPS scheduler on loopback holding one test printer, then stops the
# scheduler whatever the command's outcome; exits with the command's status.
#
# The scheduler lives in a temporary folder (its own ServerRoot, RequestRoot, CacheDir, StateDir and
# logs), listens on a free port of 127.0.0.1 only and runs filters as the unprivileged "lp" user. The
# printer "VantaroTest" uses the generic PostScript driver and writes every job to a file, so a test
# can read back what was printed. Exported for the command:
#   CUPS_SERVER              127.0.0.1:<port>, so libcups and Qt talk to this scheduler only
#   VANTARO_TEST_PRINTER     VantaroTest
#   VANTARO_TEST_PRINT_FILE  the file the printer's jobs land in (PostScript; each job replaces it)
#   VANTARO_TEST_CUPS_LOG    the scheduler's error log
# Tests that need a printer skip themselves when these are not set.
#
# Example:  scripts/with-cups.sh ctest --test-dir build --output-on-failure
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

CUPSD=${CUPSD:-/usr/sbin/cupsd}
for tool in "$CUPSD" lpadmin lpstat; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool not found (scripts/deps.sh installs CUPS)" >&2
        exit 1
    fi
done

workdir=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-cups.XXXXXX")
chmod 755 "$workdir"
mkdir -p "$workdir/root" "$workdir/request/tmp" "$workdir/cache" "$workdir/state" "$workdir/log" "$workdir/out"
pid=

cleanup() {
    local status=$?
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# cupsd refuses to run filters as root: as root they run as "lp"; otherwise as the caller.
if [ "$(id -u)" = 0 ]; then
    run_user=lp
    run_group=lp
    id lp >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin lp
    getent group lp >/dev/null 2>&1 || groupadd --system lp
    chown "$run_user" "$workdir/out"
else
    run_user=$(id -un)
    run_group=$(id -gn)
fi
chmod 777 "$workdir/out" "$workdir/request/tmp"

. "$(dirname "${BASH_SOURCE[0]}")/free-port.sh"

cat >"$workdir/root/cups-files.conf" <<EOF
FileDevice Yes
User $run_user
Group $run_group
ServerRoot $workdir/root
RequestRoot $workdir/request
TempDir $workdir/request/tmp
CacheDir $workdir/cache
StateDir $workdir/state
AccessLog $workdir/log/access_log
ErrorLog $workdir/log/error_log
PageLog $workdir/log/page_log
EOF

started=no
for attempt in 1 2 3; do
    port=$(free_port)
    cat >"$workdir/root/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    "$CUPSD" -f -c "$workdir/root/cupsd.conf" -s "$workdir/root/cups-files.conf" \
        >"$workdir/log/cupsd.out" 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        if lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q "is running"; then
            started=yes
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ "$started" = yes ] && break
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
done
if [ "$started" != yes ]; then
    echo "$0: the CUPS scheduler did not start:" >&2
    cat "$workdir/log/cupsd.out" "$workdir/log/error_log" >&2 2>/dev/null || true
    exit 1
fi

export CUPS_SERVER=127.0.0.1:$port
export VANTARO_TEST_PRINTER=VantaroTest
export VANTARO_TEST_PRINT_FILE=$workdir/out/job.prn
export VANTARO_TEST_CUPS_LOG=$workdir/log/error_log

# Printer drivers are deprecated in CUPS but still the way to a plain PostScript queue.
# Jobs arrive as PDF; the Cairo renderer turns them into PostScript that keeps the text readable
# (the default renderer loses the mapping from glyphs to characters, so pdftotext could not check it).
if ! lpadmin -h "$CUPS_SERVER" -p "$VANTARO_TEST_PRINTER" -E -v "file://$VANTARO_TEST_PRINT_FILE" \
        -m drv:///sample.drv/generic.ppd -o pdftops-renderer-default=pdftocairo 2>"$workdir/log/lpadmin.out"; then
    echo "$0: could not add the test printer:" >&2
    cat "$workdir/log/lpadmin.out" "$workdir/log/error_log" >&2 2>/dev/null || true
    exit 1
fi

set +e
"$@"
status=$?
set -e
exit "$status"
