#!/usr/bin/env bash
# The commands' files under faults. Runs of `--report --pdf --frp` and of `--export --xlsx` are stopped
# at random moments (SIGKILL, SIGTERM, SIGINT, SIGHUP), or get a fault injected by strace at the rename
# that puts a file in place (an error, or SIGKILL, at the pair's second rename). After each run, and the
# next command that names the files, the PDF and the prepared report come from the same run (or are
# both absent), the workbook is whole, and nothing is left beside them or in the temporary folder.
# Kills land anywhere within one and a half times a clean run. Each run carries its own tag (a
# parameter the report prints), so the files tell which run wrote them.
#
# Usage: fault_loops.sh VANTARO [RUNS]   (exit 77: a tool is missing, the test is skipped)
set -u
exe=$(realpath "$1")
runs=${2:-40}
for tool in strace sqlite3 pdftotext iconv; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-faults.XXXXXX")
trap 'rm -rf "$work"' EXIT
prog=$work/program
out=$work/out
mkdir -p "$prog/查询库" "$out" "$work/tmp"
export TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen
# In the sanitizer build: the leak check cannot run under strace (ptrace), where it aborts the program,
# and a killed run has nothing to say about leaks; the rest of the suite checks them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The program folder is the executable's own.
cp "$exe" "$prog/vantaro"
gb() { iconv -f UTF-8 -t GB18030 >"$1"; }
printf '[system]\r\nDateMask=yyyy-mm-dd\r\nFloatMask=#,##0.00\r\nLeft=20\r\nTop=20\r\nRight=20\r\nBottom=20\r\n' | gb "$prog/vantaro.ini"
printf 'MC;esString;;\r\n' | gb "$prog/dict.dat"
printf 'select 编号, 名称, 科室, 金额 from 门诊 where 1=1\r\n{and 名称 != <0|标记|MC||TAG>}\r\norder by 编号\r\n' | gb "$prog/查询库/明细.qry"
printf 'select 没有的列 from 门诊\r\n' | gb "$prog/查询库/坏.qry"
sqlite3 "$prog/hospital.db" "create table 医院信息描述表 (fHospitalName varchar(60));
  insert into 医院信息描述表 values ('示范人民医院');
  create table 门诊 (编号 integer, 名称 varchar(20), 科室 varchar(8), 金额 float);
  with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000)
  insert into 门诊 select i, '病人' || i, '内科', i * 1.5 from n;"

pdf=$out/r.pdf
frp=$out/r.frp
xlsx=$out/r.xlsx
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Started in the background, the program itself is the job (exec), so the signal reaches it.
report() { exec "$prog/vantaro" --report 明细 --param "0=R$1" --pdf "$pdf" --frp "$frp"; }
export_xlsx() { exec "$prog/vantaro" --export 明细 --param "0=X$1" --xlsx "$xlsx"; }
# The next command that names the files: it fails (its query does), after settling what a killed
# run left half done.
settle() { "$prog/vantaro" --report 坏 --pdf "$pdf" --frp "$frp" 2>/dev/null; }

pdf_tag() { [ -f "$pdf" ] && pdftotext "$pdf" - 2>/dev/null | grep -o 'TAG:R[0-9]*' | head -1; }
frp_tag() { [ -f "$frp" ] && grep -a -o 'TAG:R[0-9]*' "$frp" | head -1; }
leftovers() { ls -A "$out" | grep '^\.'; }
scratch() { ls -A "$TMPDIR" | grep -c '^vantaro-xlsx-'; }

check_pair() {
    local what=$1 a b
    a=$(pdf_tag)
    b=$(frp_tag)
    if [ -e "$pdf" ] || [ -e "$frp" ]; then
        [ -n "$a" ] && [ "$a" = "$b" ] || fail "$what: the PDF (${a:-none}) and the prepared report (${b:-none}) differ"
    fi
    [ -z "$(leftovers)" ] || fail "$what: left beside the files: $(leftovers | tr '\n' ' ')"
}

check_xlsx() {
    local what=$1
    if [ -e "$xlsx" ] && command -v unzip >/dev/null; then
        unzip -tq "$xlsx" >/dev/null 2>&1 || fail "$what: the workbook is not whole"
    fi
    [ -z "$(leftovers)" ] || fail "$what: left beside the workbook: $(leftovers | tr '\n' ' ')"
}

millis() { date +%s%3N; }

# A clean run of each, timed: the kills land anywhere within that time.
start=$(millis)
(report 0 2>/dev/null) || fail "a clean report run failed"
report_ms=$(($(millis) - start))
start=$(millis)
(export_xlsx 0 2>/dev/null) || fail "a clean export run failed"
export_ms=$(($(millis) - start))
check_pair "clean run"

signals=(KILL TERM INT HUP)
kill_loop() {
    local name=$1 ms=$2 run=$3 check=$4
    local killed=0 finished=0 sig delay pid status folders
    for i in $(seq 1 "$runs"); do
        sig=${signals[$((RANDOM % 4))]}
        delay=$((RANDOM % (ms * 3 / 2 + 1)))
        folders=$(scratch)
        "$run" "$i" 2>/dev/null &
        pid=$!
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        kill -s "$sig" "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        if [ "$status" -gt 128 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
        # A run stopped by a signal it handles takes its own folder with it (one a killed run left
        # before may still wait for the next export).
        if [ "$sig" != KILL ] && [ "$(scratch)" -gt "$folders" ]; then
            fail "$name run $i (SIG$sig): its workbook folder is left in the temporary folder"
        fi
        settle
        "$check" "$name run $i (SIG$sig after ${delay} ms)"
        # Folders of killed runs go with the next export; they never pile up.
        [ "$(scratch)" -le 1 ] || fail "$name run $i: $(scratch) workbook folders in the temporary folder"
    done
    echo "$name: $runs runs, $killed stopped by the signal, $finished finished first"
}

kill_loop "report --pdf --frp" "$report_ms" report check_pair
kill_loop "export --xlsx" "$export_ms" export_xlsx check_xlsx

# The renames the report makes, to find the one that puts the second file of the pair in place.
strace -f -qq -o "$work/trace" -e trace=rename,renameat,renameat2 "$prog/vantaro" --report 明细 --param 0=R0 \
    --pdf "$pdf" --frp "$frp" 2>/dev/null
call=$(grep -m1 -o 'rename[a-z0-9]*(' "$work/trace" | tr -d '(')
second=$(grep -n 'vantaro-tmp' "$work/trace" | sed -n 2p | cut -d: -f1)
if [ -z "$call" ] || [ -z "$second" ]; then
    fail "the pair's renames were not found in the trace"
else
    injected=0
    for i in $(seq 1 "$runs"); do
        before=$(pdf_tag)
        if [ $((i % 2)) -eq 1 ]; then
            # The second rename fails: the command says so, and the first file is put back.
            message=$(strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:error=EIO:when=$second" \
                "$prog/vantaro" --report 明细 --param "0=R1$i" --pdf "$pdf" --frp "$frp" 2>&1)
            status=$?
            [ "$status" -eq 1 ] || fail "injected error, run $i: exit code $status"
            echo "$message" | grep -q "r.frp" || fail "injected error, run $i: the message names no file: $message"
            [ "$(pdf_tag)" = "$before" ] || fail "injected error, run $i: the PDF was replaced ($(pdf_tag), was $before)"
            check_pair "injected error, run $i"
        else
            # Killed at the second rename: the next command completes the pair or takes it back.
            strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:error=EIO:signal=SIGKILL:when=$second" \
                "$prog/vantaro" --report 明细 --param "0=R1$i" --pdf "$pdf" --frp "$frp" 2>/dev/null
            status=$?
            [ "$status" -gt 128 ] || fail "injected kill, run $i: exit code $status"
            settle
            check_pair "injected kill, run $i"
        fi
        injected=$((injected + 1))
    done
    echo "report --pdf --frp: $injected runs with a fault injected at the second rename (${call} #$second)"
fi

# The workbook's own rename fails: the old workbook stays, no folder is left.
first=$(strace -f -qq -o /dev/stdout -e trace=rename,renameat,renameat2 "$prog/vantaro" --export 明细 \
    --param 0=X0 --xlsx "$xlsx" 2>/dev/null | grep -n 'vantaro-tmp' | head -1 | cut -d: -f1)
old=$(md5sum <"$xlsx")
for i in $(seq 1 "$runs"); do
    strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:error=ENOSPC:when=${first:-1}" \
        "$prog/vantaro" --export 明细 --param "0=Y$i" --xlsx "$xlsx" 2>/dev/null
    status=$?
    [ "$status" -eq 1 ] || fail "injected export error, run $i: exit code $status"
    [ "$(md5sum <"$xlsx")" = "$old" ] || fail "injected export error, run $i: the workbook changed"
    [ "$(scratch)" -eq 0 ] || fail "injected export error, run $i: a workbook folder is left"
    check_xlsx "injected export error, run $i"
done
echo "export --xlsx: $runs runs with an error injected at the workbook's rename"

# One more export: whatever killed runs left in the temporary folder is gone.
(export_xlsx 0 2>/dev/null) || fail "the last export failed"
[ "$(scratch)" -eq 0 ] || fail "$(scratch) workbook folders are left in the temporary folder"
[ "$failures" -eq 0 ] && echo "all held" || echo "$failures failures"
[ "$failures" -eq 0 ]
