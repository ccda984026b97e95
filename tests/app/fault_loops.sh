#!/usr/bin/env bash
# The commands' files under faults. Runs of `--report --pdf --frp` and of `--export --xlsx` are stopped
# at random moments (SIGKILL, SIGTERM, SIGINT, SIGHUP), or get a fault injected by strace at the rename
# that puts a file in place (an error, or SIGKILL, at the pair's second rename). After each run, and the
# next command that names the files, the PDF and the prepared report come from the same run (or are
# both absent), the workbook is whole, and nothing is left beside them or in the temporary folder.
# Kills land anywhere within one and a half times a clean run. Each run carries its own tag (a
# parameter the report prints), so the files tell which run wrote them.
# Then the attacks that once lost or mixed files, each a few times:
#   two folders   a pair split over two folders killed at its second rename, then unrelated commands in
#                 either folder: the pair is completed, nothing a later command did not name is removed;
#   relative      the same with relative names, settled from another working folder;
#   SIGTERM       a stop inside the commit: the files are all new, the message names them;
#   two spellings one file named twice (./, sub/.., absolute and relative): refused naming both;
#   two runs      a second run while the first is slowed after each rename: all files from one run;
#   first start   a first start stopped while it copies the demo folder: no half folder, no copies left;
#   no links      link() refused (an LD_PRELOAD shim built here): the commit still works, killed runs
#                 are repaired, no target is ever left missing.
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
# and a killed run has nothing to say about leaks; the rest of the suite checks them. The no-links shim is
# preloaded ahead of the sanitizer's runtime, which it then accepts.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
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

# ---- the attacks that once lost or mixed files ----

tag_of() { # FILE: the tag of the run that wrote it
    case "$1" in
    *.pdf) [ -f "$1" ] && pdftotext "$1" - 2>/dev/null | grep -o 'TAG:R[0-9]*' | head -1 ;;
    *) [ -f "$1" ] && grep -a -o 'TAG:R[0-9]*' "$1" | head -1 ;;
    esac
}
hidden() { ls -A "$@" 2>/dev/null | grep '^\.' | tr '\n' ' '; }
# The n-th rename in a trace of the command that puts a file of ours in place or sets one aside.
commit_rename() { grep -n 'vantaro-tmp\|vantaro-old' "$1" | sed -n "$2p" | cut -d: -f1; }
trace_renames() { strace -f -qq -o "$1" -e trace="$call" "${@:2}" 2>/dev/null; }

# Two folders: killed at the second rename, then a run that writes only the PDF, then an unrelated
# export into the other folder. The prepared report must still be there, from the killed run.
A=$work/A
B=$work/B
mkdir -p "$A" "$B"
"$prog/vantaro" --report 明细 --param 0=R7000 --pdf "$A/r.pdf" --frp "$B/r.frp" 2>/dev/null
trace_renames "$work/trace2" "$prog/vantaro" --report 明细 --param 0=R7000 --pdf "$A/r.pdf" --frp "$B/r.frp"
second=$(commit_rename "$work/trace2" 2)
for i in $(seq 1 "$runs"); do
    # A prepared report that did not exist before: the one a wrong settle would delete.
    rm -f "$B/r.frp"
    strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:error=EIO:signal=SIGKILL:when=$second" \
        "$prog/vantaro" --report 明细 --param "0=R71$i" --pdf "$A/r.pdf" --frp "$B/r.frp" 2>/dev/null
    [ $? -gt 128 ] || fail "two folders, run $i: the run was not killed"
    "$prog/vantaro" --report 明细 --param "0=R72$i" --pdf "$A/r.pdf" 2>/dev/null || fail "two folders, run $i: the PDF run failed"
    "$prog/vantaro" --export 明细 --param "0=R73$i" --csv "$B/x.csv" 2>/dev/null || fail "two folders, run $i: the export failed"
    [ "$(tag_of "$A/r.pdf")" = "TAG:R72$i" ] || fail "two folders, run $i: the PDF is $(tag_of "$A/r.pdf")"
    b=$(tag_of "$B/r.frp")
    [ "$b" = "TAG:R71$i" ] || fail "two folders, run $i: the prepared report is ${b:-gone}"
    [ -z "$(hidden "$A" "$B")" ] || fail "two folders, run $i: left: $(hidden "$A" "$B")"
done
echo "two folders: $runs runs"

# Relative names, settled by the next command started in another working folder.
mkdir -p "$work/rel/o"
(cd "$work/rel" && "$prog/vantaro" --report 明细 --param 0=R7400 --pdf o/r.pdf --frp o/r.frp 2>/dev/null)
for i in $(seq 1 "$runs"); do
    (cd "$work/rel" && strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:error=EIO:signal=SIGKILL:when=$second" \
        "$prog/vantaro" --report 明细 --param "0=R74$i" --pdf o/r.pdf --frp o/r.frp 2>/dev/null)
    (cd / && "$prog/vantaro" --report 坏 --pdf "$work/rel/o/r.pdf" 2>/dev/null)
    a=$(tag_of "$work/rel/o/r.pdf")
    b=$(tag_of "$work/rel/o/r.frp")
    [ -n "$a" ] && [ "$a" = "$b" ] || fail "relative, run $i: the PDF ($a) and the prepared report ($b) differ"
    [ -z "$(hidden "$work/rel/o")" ] || fail "relative, run $i: left: $(hidden "$work/rel/o")"
done
echo "relative: $runs runs"

# SIGTERM at the first rename of the commit: the commit ends first; the message names the files.
first_commit=$(commit_rename "$work/trace2" 1)
for i in $(seq 1 "$runs"); do
    said=$(strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:signal=SIGTERM:when=$first_commit" \
        "$prog/vantaro" --report 明细 --param "0=R75$i" --pdf "$pdf" --frp "$frp" 2>&1)
    status=$?
    [ "$status" -eq 143 ] || fail "SIGTERM in the commit, run $i: exit code $status"
    echo "$said" | grep -q '没有写入任何文件' && fail "SIGTERM in the commit, run $i: says nothing was written"
    echo "$said" | grep -q "此前已写完：$pdf、$frp" || fail "SIGTERM in the commit, run $i: the files are not named: $said"
    [ "$(tag_of "$pdf")" = "TAG:R75$i" ] && [ "$(tag_of "$frp")" = "TAG:R75$i" ] ||
        fail "SIGTERM in the commit, run $i: $(tag_of "$pdf") and $(tag_of "$frp")"
    [ -z "$(leftovers)" ] || fail "SIGTERM in the commit, run $i: left: $(leftovers | tr '\n' ' ')"
done
echo "SIGTERM in the commit: $runs runs"

# One file spelled two ways.
mkdir -p "$work/same/o/sub"
spellings=("--pdf o/a.x --xlsx o/./a.x" "--csv o/a.x --txt o/sub/../a.x" "--html $work/same/o/a.x --csv o/a.x"
    "--pdf o/a.x --frp o//a.x")
for args in "${spellings[@]}"; do
    # shellcheck disable=SC2086
    said=$(cd "$work/same" && "$prog/vantaro" --report 明细 --param 0=R7600 $args 2>&1)
    status=$?
    [ "$status" -eq 1 ] || fail "two spellings ($args): exit code $status"
    set -- $args
    echo "$said" | grep -F "不能是同一个文件" | grep -F "“$2”" | grep -qF "“$4”" ||
        fail "two spellings ($args): not both named: $said"
    [ -z "$(ls -A "$work/same/o" | grep -v '^sub$')" ] || fail "two spellings ($args): a file was written"
done
echo "two spellings: ${#spellings[@]} cases"

# Two runs on the same files, the first slowed after each rename it makes.
slow=$work/slow
mkdir -p "$slow"
two_runs=$(((runs + 1) / 2))
for i in $(seq 1 "$two_runs"); do
    strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:delay_exit=3000000" \
        "$prog/vantaro" --report 明细 --param "0=R77$i" --pdf "$slow/a.pdf" --frp "$slow/a.frp" --txt "$slow/a.txt" 2>/dev/null &
    first_run=$!
    # The second starts once the first has put a file in place.
    for _ in $(seq 1 3000); do
        [ "$(tag_of "$slow/a.pdf")$(tag_of "$slow/a.frp")$(tag_of "$slow/a.txt")" != "${last_tags:-}" ] && break
        kill -0 "$first_run" 2>/dev/null || break
        sleep 0.01
    done
    "$prog/vantaro" --report 明细 --param "0=R78$i" --pdf "$slow/a.pdf" --frp "$slow/a.frp" --txt "$slow/a.txt" 2>/dev/null ||
        fail "two runs, run $i: the second run failed"
    wait "$first_run" || fail "two runs, run $i: the first run failed"
    last_tags="$(tag_of "$slow/a.pdf")$(tag_of "$slow/a.frp")$(tag_of "$slow/a.txt")"
    [ "$last_tags" = "TAG:R78${i}TAG:R78${i}TAG:R78$i" ] || fail "two runs, run $i: mixed files: $last_tags"
    [ -z "$(hidden "$slow")" ] || fail "two runs, run $i: left: $(hidden "$slow")"
done
echo "two runs: $two_runs runs"

# A first start stopped while it copies the demo folder into the user's data folder.
pkg=$work/pkg
mkdir -p "$pkg/bin" "$pkg/share/vantaro/demo"
cp "$exe" "$pkg/bin/vantaro"
cp -r "$prog/查询库" "$prog/vantaro.ini" "$prog/dict.dat" "$prog/hospital.db" "$pkg/share/vantaro/demo/"
xdg=$work/xdg
mkdir -p "$xdg"
first_start() { XDG_DATA_HOME=$xdg VANTARO_FOLDER='' "$pkg/bin/vantaro" "$@" --report 明细 --param 0=R7900 --txt "$work/first.txt"; }
strace -f -qq -o "$work/trace3" -e trace=mkdir,mkdirat env XDG_DATA_HOME="$xdg" VANTARO_FOLDER='' "$pkg/bin/vantaro" \
    --report 明细 --param 0=R7900 --txt "$work/first.txt" 2>/dev/null
mkdir_call=$(grep -m1 -o 'mkdir[a-z]*(' "$work/trace3" | tr -d '(')
inside=$(grep -n "$xdg/.vantaro\.[A-Za-z0-9]*\.vantaro-dir/" "$work/trace3" | head -1 | cut -d: -f1)
rm -rf "${xdg:?}/vantaro"
if [ -z "$inside" ]; then
    fail "first start: the copy's folders were not found in the trace"
else
    for i in $(seq 1 "$runs"); do
        sig=${signals[$((i % 4))]}
        strace -f -qq -o /dev/null -e trace="$mkdir_call" -e inject="$mkdir_call:signal=SIG$sig:when=$inside" \
            env XDG_DATA_HOME="$xdg" VANTARO_FOLDER='' "$pkg/bin/vantaro" --report 明细 --param 0=R7900 \
            --txt "$work/first.txt" 2>/dev/null
        status=$?
        [ "$status" -gt 128 ] || fail "first start, run $i (SIG$sig): exit code $status"
        [ ! -e "$xdg/vantaro" ] || fail "first start, run $i (SIG$sig): a half folder was put in place"
        if [ "$sig" != KILL ] && [ -n "$(hidden "$xdg")" ]; then
            fail "first start, run $i (SIG$sig): left: $(hidden "$xdg")"
        fi
        first_start 2>/dev/null || fail "first start, run $i: the next start failed"
        [ -f "$xdg/vantaro/vantaro.ini" ] || fail "first start, run $i: the folder was not made"
        [ -z "$(hidden "$xdg")" ] || fail "first start, run $i: the next start left: $(hidden "$xdg")"
        rm -rf "${xdg:?}/vantaro"
    done
    echo "first start: $runs runs"
fi

# No hard links: link() refused as vfat and some SMB mounts do.
if command -v cc >/dev/null; then
    printf '#include <errno.h>\nint link(const char *a, const char *b) { (void)a; (void)b; errno = EPERM; return -1; }\n%s\n' \
        'int linkat(int d, const char *a, int e, const char *b, int f) { (void)d; (void)a; (void)e; (void)b; (void)f; errno = EPERM; return -1; }' \
        >"$work/nolink.c"
    cc -shared -fPIC -o "$work/nolink.so" "$work/nolink.c"
    said=$(LD_PRELOAD=$work/nolink.so "$prog/vantaro" --report 明细 --param 0=R8000 --pdf "$pdf" --frp "$frp" 2>&1)
    [ $? -eq 0 ] || fail "no links: the run failed: $said"
    [ "$(echo "$said" | grep -c '不能建立硬链接')" -eq 1 ] || fail "no links: not said once: $said"
    check_pair "no links"
    strace -f -qq -o "$work/trace4" -E LD_PRELOAD="$work/nolink.so" -e trace="$call" "$prog/vantaro" --report 明细 \
        --param 0=R8000 --pdf "$pdf" --frp "$frp" 2>/dev/null
    for i in $(seq 1 "$runs"); do
        k=$((1 + (i - 1) % 4))
        when=$(commit_rename "$work/trace4" "$k")
        strace -f -qq -o /dev/null -E LD_PRELOAD="$work/nolink.so" -e trace="$call" \
            -e inject="$call:error=EIO:signal=SIGKILL:when=$when" \
            "$prog/vantaro" --report 明细 --param "0=R81$i" --pdf "$pdf" --frp "$frp" 2>/dev/null
        [ $? -gt 128 ] || fail "no links, run $i: not killed at commit rename $k"
        LD_PRELOAD=$work/nolink.so settle
        [ -f "$pdf" ] && [ -f "$frp" ] || fail "no links, run $i (rename $k): a target is missing"
        check_pair "no links, killed at commit rename $k, run $i"
    done
    echo "no links: $runs runs killed at each rename of the commit in turn"
else
    echo "no links: skipped (no C compiler to build the shim)"
fi

# One more export: whatever killed runs left in the temporary folder is gone.
(export_xlsx 0 2>/dev/null) || fail "the last export failed"
[ "$(scratch)" -eq 0 ] || fail "$(scratch) workbook folders are left in the temporary folder"
[ "$failures" -eq 0 ] && echo "all held" || echo "$failures failures"
[ "$failures" -eq 0 ]
