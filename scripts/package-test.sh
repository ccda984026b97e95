#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine (as root, or with sudo), and checks it as a
# user whose home is new: the first report makes ~/.local/share/vantaro from the demo folder and writes
# a PDF; the desktop entry passes desktop-file-validate; the file types are registered. The package is
# removed again at the end, whatever the outcome. Prints "N passed, N failed".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

deb=$("$root/scripts/package.sh" | tail -n 1)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-package.XXXXXX")
user=""
if ! getent passwd vantaro-ci >/dev/null 2>&1; then
    $sudo useradd --no-create-home --shell /usr/sbin/nologin vantaro-ci
    user=vantaro-ci
fi
home="$work/home"
mkdir -p "$home"
chmod 755 "$work"
$sudo chown vantaro-ci: "$home"

cleanup() {
    local status=$?
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vantaro >/dev/null 2>&1 || true
    [ -z "$user" ] || $sudo userdel "$user" >/dev/null 2>&1 || true
    $sudo rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

echo "Installing $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null

passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}

as_user() {
    $sudo runuser -u vantaro-ci -- env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 VANTARO_TODAY=2026-12-12 "$@"
}

report() {
    cd "$home"
    as_user vantaro --report 门诊日报 --pdf "$home/x.pdf" 2>"$work/report.err" || { cat "$work/report.err"; return 1; }
    grep -q "$home/.local/share/vantaro" "$work/report.err" || { cat "$work/report.err"; return 1; }
    [ -f "$home/.local/share/vantaro/hospital.db" ] && [ -f "$home/.local/share/vantaro/vantaro.ini" ] \
        && pdftotext "$home/x.pdf" - | grep -q 门诊日报
}
check "vantaro --report 门诊日报 --pdf x.pdf from a new ~/.local/share/vantaro" report

second() {
    # The second start finds the folder and says nothing about making it.
    as_user vantaro --report 门诊日报 --pdf "$home/y.pdf" 2>"$work/second.err" && ! grep -q "$home/.local/share/vantaro" "$work/second.err"
}
check "the second start keeps the folder" second

unwritable() {
    local status=0
    as_user env VANTARO_FOLDER=/usr/share/vantaro/demo/查询库/none vantaro --report 门诊日报 --pdf "$home/z.pdf" 2>"$work/bad.err" || status=$?
    [ "$status" -eq 1 ] && grep -q "/usr/share/vantaro/demo/查询库/none" "$work/bad.err" && [ ! -e "$home/z.pdf" ]
}
check "a folder that cannot be made is named, exit 1" unwritable

check "desktop-file-validate accepts the desktop entry" desktop-file-validate /usr/share/applications/vantaro.desktop
check "the file types are registered" test -f /usr/share/mime/application/x-vantaro-template.xml \
    -a -f /usr/share/mime/application/x-vantaro-prepared.xml -a -f /usr/share/mime/application/x-vantaro-query.xml
check "the manual page reads" sh -c 'man -l /usr/share/man/man1/vantaro.1* >/dev/null 2>&1 || zcat -f /usr/share/man/man1/vantaro.1* | grep -q "EXIT STATUS"'
check "no development package is needed" sh -c "! dpkg-deb -f '$deb' Depends | grep -q -- '-dev\b'"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
