#!/usr/bin/env bash
# Each long output of the demo's big query (门诊就诊明细 with its default period) beside its peer or its
# floor, whole process against whole process, run in turn (A B A B ...) so both sides see the same load.
# Prints a Markdown table of the medians: wall time, CPU (user + system), peak resident memory, and ours
# divided by the other side.
#
#   bench/pairs.sh [--rounds N] [--no-peers]
#     --rounds N   rounds of each pair (default 3)
#     --no-peers   leave out the slow peers: LibreOffice (about a minute a run) and SheetJS
#
# Needs: scripts/run.sh --setup-only (the demo folder build/program), and
#   ninja -C build output_floor bench_app_grid_f5
# The first-screen pair runs on the million-row copy of the demo, made by
#   bench/make_million_demo.sh build/million        (or VANTARO_MILLION_FOLDER naming another copy)
# and is left out with a message when there is none. SheetJS (npm xlsx) is installed on first use into
# build/bench-pairs/sheetjs; LibreOffice runs with a profile of its own there.
#
# Everything it writes stays in build/bench-pairs/: the table of the last run (latest.md), every round's
# figures (latest-raw.txt), the peers' installs; the outputs of each run go to a scratch folder there that
# is removed at the end.
#
# The floors are bench/floor/output_floor.cpp (its comment says what each one counts). Not counted on the
# peers' side: the rows they read are made before the timing, as CSV for LibreOffice and JSON for SheetJS.
set -euo pipefail

rounds=3
peers=1
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
    --rounds=*) rounds="${1#--rounds=}"; shift ;;
    --no-peers) peers=0; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "pairs.sh: unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$rounds" in ''|*[!0-9]*|0) echo "pairs.sh: --rounds needs a positive whole number" >&2; exit 2 ;; esac

root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"
folder="$build/program"
million="${VANTARO_MILLION_FOLDER:-$build/million}"
query=门诊就诊明细
work="$build/bench-pairs"

fail() { echo "pairs.sh: $*" >&2; exit 1; }
need_tool() {  # name, what to do
  command -v "$1" > /dev/null 2>&1 || fail "$1 is missing: $2"
}
need_file() {  # path, what to do
  [ -e "$1" ] || fail "$1 is missing: $2"
}

[ -x /usr/bin/time ] || fail "/usr/bin/time is missing: apt-get install time"
need_tool sqlite3 "apt-get install sqlite3"
need_tool python3 "apt-get install python3"
need_file "$folder/vantaro" "scripts/run.sh --setup-only"
need_file "$folder/hospital.db" "scripts/run.sh --setup-only"
need_file "$build/bin/output_floor" "ninja -C $build output_floor"
if [ $peers -eq 1 ]; then
  need_tool soffice "apt-get install libreoffice-calc (or run with --no-peers)"
  need_tool node "apt-get install nodejs npm (or run with --no-peers)"
  need_tool npm "apt-get install npm (or run with --no-peers)"
fi

mkdir -p "$work"
tmp=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
raw="$tmp/raw.txt"
table="$tmp/table.md"
: > "$raw"

# The statement the program sends: the query file's text (GB18030) before its first blank line, each
# {…} condition kept with its parameter's default value put in (dates quoted) or dropped when the default
# is empty, as the parameter panel leaves it.
sql_of() {  # folder -> the statement on standard output
  python3 - "$1" "$query" <<'PY'
import re, sys
folder, query = sys.argv[1], sys.argv[2]
text = open(f"{folder}/查询库/{query}.qry", "rb").read().decode("gb18030")
text = text.replace("\r\n", "\n").split("\n\n")[0]
def condition(m):
    body = m.group(1)
    p = re.search(r"<(\d)\|([^|]*)\|([^|]*)\|([^|]*)\|[^>]*>", body)
    if not p or p.group(4) == "":
        return ""
    value = p.group(4)
    if p.group(3).upper() == "RQ":
        value = "'" + value + "'"
    return body[:p.start()] + value + body[p.end():]
text = re.sub(r"\{([^}]*)\}", condition, text)
if re.search(r"<\d\|", text):
    sys.exit(f"pairs.sh: a parameter of {query} is left in its statement")
print(text)
PY
}
sql_of "$folder" > "$tmp/query.sql"
sql=$(cat "$tmp/query.sql")

# ---- the commands; each writes into $tmp only -------------------------------------------------------

ours() { (cd "$folder" && QT_QPA_PLATFORM=offscreen ./vantaro "$@"); }
report_pdf() { ours --report "$query" --pdf "$tmp/report.pdf"; }
report_pdf_one_thread() { VANTARO_THREADS=1 ours --report "$query" --pdf "$tmp/report1.pdf"; }
grid_print_pdf() { ours --grid-print "$query" --pdf "$tmp/grid.pdf"; }
export_xlsx() { ours --export "$query" --xlsx "$tmp/export.xlsx"; }
export_csv() { ours --export "$query" --csv "$tmp/export.csv"; }
floor_pdf() { "$build/bin/output_floor" pdf "$folder/hospital.db" "$tmp/query.sql" "$tmp/floor.bin" "$rows_per_page"; }
floor_xlsx() { "$build/bin/output_floor" xlsx "$folder/hospital.db" "$tmp/query.sql" "$tmp/floor.xml.z"; }
sqlite_csv() { sqlite3 -csv -header "$folder/hospital.db" "$sql" > "$tmp/sqlite.csv"; }
libreoffice_pdf() {
  soffice "-env:UserInstallation=file://$work/lo-profile" --headless --infilter="CSV:44,34,76,1" \
    --convert-to pdf --outdir "$tmp/lo" "$tmp/rows.csv"
  [ -s "$tmp/lo/rows.pdf" ] || { echo "LibreOffice wrote no PDF" >&2; return 1; }
}
sheetjs_xlsx() {
  SHEETJS_MODULE="$work/sheetjs/node_modules/xlsx" node "$root/bench/sheetjs/export.mjs" "$tmp/rows.json" "$tmp" xlsx
}
# The grid's first screen after F5 is the benchmark's own figure (first_screen_ms), the process around
# it reads the remaining rows too; the peer is the sqlite3 shell until the statement's first row is out.
grid_first_screen() {
  VANTARO_BENCH_FOLDER="$million" QT_QPA_PLATFORM=offscreen "$build/bin/bench_app_grid_f5" \
    --benchmark_format=json > "$tmp/f5.json"
}
sqlite_first_row() { sqlite3 "$million/hospital.db" "$million_sql" | head -n 1 > "$tmp/first.txt"; }
# The timed commands run in a shell of their own under /usr/bin/time.
export -f ours report_pdf report_pdf_one_thread grid_print_pdf export_xlsx export_csv floor_pdf floor_xlsx \
  sqlite_csv libreoffice_pdf sheetjs_xlsx grid_first_screen sqlite_first_row
export tmp build folder million query sql root work

# ---- timing -----------------------------------------------------------------------------------------

# Runs a command under /usr/bin/time; sets wall, cpu (seconds) and rss (MiB); a failing command ends the run.
measure() {
  local name="$1"
  if ! /usr/bin/time -f "%e %U %S %M" -o "$tmp/time.txt" bash -c "$name" > "$tmp/out.txt" 2> "$tmp/err.txt"; then
    tail -n 20 "$tmp/err.txt" >&2
    fail "$name failed (its messages above)"
  fi
  read -r wall user sys kb < <(tail -n 1 "$tmp/time.txt")
  cpu=$(python3 -c "print(round($user + $sys, 2))")
  rss=$(python3 -c "print(round($kb / 1024))")
  if [ "$name" = grid_first_screen ]; then
    wall=$(python3 - "$tmp/f5.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("bench_app_grid_f5: " + b.get("error_message", "failed"))
print(round(b["first_screen_ms"] / 1000, 2))
PY
)
    cpu=- rss=-
  fi
}

median() { printf '%s\n' "$@" | { grep -v '^-$' || true; } | sort -g | awk '{v[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "| Path | Against | Ours wall | Their wall | Ours ÷ theirs | Ours CPU | Their CPU | CPU ÷ | Ours peak | Their peak |" > "$table"
echo "|---|---|---|---|---|---|---|---|---|---|" >> "$table"

# pair PATH AGAINST OURS_FUNCTION THEIR_FUNCTION: the rounds in turn, then the table's row.
pair() {
  local path="$1" against="$2" a="$3" b="$4" i
  local -a aw=() ac=() ar=() bw=() bc=() br=()
  echo "== $path against $against ($rounds rounds)" >&2
  for ((i = 1; i <= rounds; i++)); do
    measure "$a"; aw+=("$wall"); ac+=("$cpu"); ar+=("$rss")
    echo "$path | ours | $i | $wall s | $cpu s CPU | $rss MiB" | tee -a "$raw" >&2
    measure "$b"; bw+=("$wall"); bc+=("$cpu"); br+=("$rss")
    echo "$path | $against | $i | $wall s | $cpu s CPU | $rss MiB" | tee -a "$raw" >&2
  done
  local mw mc mr tw tc tr ratio cpu_ratio
  mw=$(median "${aw[@]}"); mc=$(median "${ac[@]}"); mr=$(median "${ar[@]}")
  tw=$(median "${bw[@]}"); tc=$(median "${bc[@]}"); tr=$(median "${br[@]}")
  ratio=$(python3 -c "print(f'{$mw / $tw:.2f}×')")
  cpu_ratio=-
  [ "$mc" = - ] || cpu_ratio=$(python3 -c "print(f'{$mc / $tc:.2f}×')")
  unit() { [ "$1" = - ] && echo - || echo "$1 $2"; }
  echo "| $path | $against | $mw s | $tw s | $ratio | $(unit "$mc" s) | $(unit "$tc" s) | $cpu_ratio | $(unit "$mr" MiB) | $(unit "$tr" MiB) |" >> "$table"
}

# ---- before the timing: one run of ours for the page size the floor lays out, and the peers' inputs ----

echo "== preparing" >&2
measure report_pdf
rows=$(grep -o "$query: [0-9]*" "$tmp/err.txt" | grep -o "[0-9]*$" || true)
pages=$(grep -o "[0-9]* 页 ->" "$tmp/err.txt" | grep -o "^[0-9]*" || true)
[ -n "$rows" ] && [ -n "$pages" ] || fail "the report's messages no longer say its rows and pages"
export rows_per_page=$(( (rows + pages - 1) / pages ))
content_per_page=$(python3 - "$tmp/report.pdf" <<'PY'
import re, sys, zlib
data = open(sys.argv[1], "rb").read()
contents = {int(n) for n in re.findall(rb"/Contents\s+(\d+)\s+0\s+R", data)}
total = 0
starts = {int(m.group(1)): m.end() for m in re.finditer(rb"(?<![0-9])(\d+) 0 obj", data)}
for number in contents:
    at = starts[number]
    head = data[at:data.index(b"stream", at)]
    body_at = data.index(b"\n", data.index(b"stream", at)) + 1
    body = data[body_at:body_at + int(re.search(rb"/Length (\d+)", head).group(1))]
    total += len(zlib.decompress(body)) if b"/FlateDecode" in head else len(body)
pages = len(contents)
print(round(total / max(pages, 1)))
PY
)
floor_pdf > /dev/null 2> "$tmp/floor.txt" || { cat "$tmp/floor.txt" >&2; fail "output_floor failed"; }
floor_content=$(grep -o "[0-9]* bytes of content a page" "$tmp/floor.txt" | grep -o "^[0-9]*")
echo "report: $rows rows, $pages pages, $rows_per_page rows a page, $content_per_page bytes of content a page" \
     "(the floor lays out $floor_content)" | tee -a "$raw" >&2

if [ $peers -eq 1 ]; then
  sqlite3 -csv -header "$folder/hospital.db" "$sql" > "$tmp/rows.csv"
  sqlite3 -json "$folder/hospital.db" "$sql" > "$tmp/rows.json"
  if [ ! -d "$work/sheetjs/node_modules/xlsx" ]; then
    npm install --prefix "$work/sheetjs" --no-audit --no-fund --silent xlsx@0.18.5 >&2 ||
      fail "could not install SheetJS (npm xlsx@0.18.5) into $work/sheetjs"
  fi
  # LibreOffice makes its profile on the first start: not in the timing.
  mkdir -p "$tmp/lo-warm"
  printf 'a,b\n1,2\n' > "$tmp/lo-warm/warm.csv"
  soffice "-env:UserInstallation=file://$work/lo-profile" --headless --convert-to pdf \
    --outdir "$tmp/lo-warm" "$tmp/lo-warm/warm.csv" > /dev/null 2>&1 || fail "LibreOffice does not start headless"
fi

# ---- the pairs --------------------------------------------------------------------------------------

pair "report → PDF" "floor (sqlite3 rows + zlib 1 of the page content)" report_pdf floor_pdf
pair "report → PDF" "one thread (VANTARO_THREADS=1)" report_pdf report_pdf_one_thread
if [ $peers -eq 1 ]; then pair "report → PDF" "LibreOffice, the rows as CSV → PDF" report_pdf libreoffice_pdf; fi
pair "grid print → PDF" "the report path" grid_print_pdf report_pdf
pair "\`--export --xlsx\`" "floor (sqlite3 rows + zlib 1 of the sheet XML)" export_xlsx floor_xlsx
if [ $peers -eq 1 ]; then pair "\`--export --xlsx\`" "SheetJS (node, rows from JSON)" export_xlsx sheetjs_xlsx; fi
pair "\`--export --csv\`" "\`sqlite3 -csv\`" export_csv sqlite_csv
if [ ! -f "$million/hospital.db" ]; then
  echo "== grid first screen, 1M rows: left out, no million-row demo in $million" \
       "(make it: bench/make_million_demo.sh $million)" >&2
  echo "| grid first screen, 1M rows | | left out: no $million (bench/make_million_demo.sh) | | | | | | | |" >> "$table"
elif [ ! -x "$build/bin/bench_app_grid_f5" ]; then
  fail "$build/bin/bench_app_grid_f5 is missing: ninja -C $build bench_app_grid_f5"
else
  million_sql=$(sql_of "$million")
  export million_sql
  pair "grid first screen, 1M rows" "sqlite3's first row" grid_first_screen sqlite_first_row
fi

kb_a_page() {  # PDF file -> "N pages, K KB a page"
  python3 - "$1" <<'PY'
import os, re, sys
data = open(sys.argv[1], "rb").read()
pages = len(re.findall(rb"/Type\s*/Page(?![a-zA-Z])", data))
print(f"{pages} pages, {os.path.getsize(sys.argv[1]) / 1024 / max(pages, 1):.1f} KB a page")
PY
}
{
  echo
  echo "Report: $rows rows, $(kb_a_page "$tmp/report.pdf"); grid print: $(kb_a_page "$tmp/grid.pdf")." \
       "Page content before compression: ours $content_per_page bytes a page, the floor's $floor_content."
  echo "Medians of $rounds rounds; CPU = user + system; peak = peak resident memory."
  echo "First screen: ours is bench_app_grid_f5's first_screen_ms (F5 to the grid painted); the other side is"
  echo "the whole sqlite3 process until its first row."
} >> "$table"
cp "$table" "$work/latest.md"
cp "$raw" "$work/latest-raw.txt"
cat "$table"
