#!/usr/bin/env bash
# The PDF writing rate side by side with a peer: the demo's big query as our headless report command
# writes it (whole process, query and preparation included), and the same rows written as one table by
# pdfmake (npm) in the same font and page size. Prints rows per second and peak memory of both.
#   bench/pdf_peer_compare.sh [peer rows (default 30000)]
# Needs the demo program folder (scripts/run.sh --setup-only) and node/npm; pdfmake is installed on
# first use into build/bench-peer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"
folder="$build/program"
peer_rows="${1:-30000}"
work="$build/bench-peer"
mkdir -p "$work"
query=门诊就诊明细
font=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc

if [ ! -d "$work/node_modules/pdfmake" ]; then
  (cd "$work" && npm install --silent --no-audit --no-fund pdfmake@0.2 >&2)
fi

# The query's rows with its default conditions, as JSON for the peer.
python3 - "$folder" "$query" "$peer_rows" "$work/rows.json" <<'PY'
import json, re, sqlite3, sys
folder, query, limit, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
sql = open(f"{folder}/查询库/{query}.qry", "rb").read().decode("gb18030")
sql = sql.split("\r\n\r\n")[0].split("\n\n")[0]
sql = re.sub(r"\{[^}]*\}", "", sql)
con = sqlite3.connect(f"{folder}/hospital.db")
cur = con.execute(sql + f" limit {limit}")
rows = [[d[0] for d in cur.description]] + [list(r) for r in cur.fetchall()]
json.dump(rows, open(out, "w"), ensure_ascii=False)
PY

measure() {  # command... -> "seconds peak_kB"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > "$work/out.txt" 2> "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
  cat "$work/time.txt"
}

read -r ours_s ours_kb < <(cd "$folder" && measure ./vantaro --report "$query" --pdf "$work/ours.pdf")
ours_rows=$(grep -o "$query: [0-9]*" "$work/err.txt" | grep -o "[0-9]*$")
ours_pages=$(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}')
ours_bytes=$(stat -c %s "$work/ours.pdf")

read -r peer_s peer_kb < <(cd "$work" && NODE_PATH="$work/node_modules" measure node --max-old-space-size=8192 "$root/bench/peer/pdfmake_table.js" rows.json peer.pdf "$font" WenQuanYiZenHei)
peer_rows=$(python3 -c "import json; print(len(json.load(open('$work/rows.json'))) - 1)")
peer_pages=$(pdfinfo "$work/peer.pdf" | awk '/^Pages:/ {print $2}')
peer_bytes=$(stat -c %s "$work/peer.pdf")

printf "%-10s %9s %9s %11s %8s %10s %12s\n" writer rows seconds rows/s pages KB/page peak_MiB
printf "%-10s %9d %9.2f %11.0f %8d %10.1f %12.0f\n" vantaro "$ours_rows" "$ours_s" "$(echo "$ours_rows / $ours_s" | bc -l)" \
  "$ours_pages" "$(echo "$ours_bytes / 1024 / $ours_pages" | bc -l)" "$(echo "$ours_kb / 1024" | bc -l)"
printf "%-10s %9d %9.2f %11.0f %8d %10.1f %12.0f\n" pdfmake "$peer_rows" "$peer_s" "$(echo "$peer_rows / $peer_s" | bc -l)" \
  "$peer_pages" "$(echo "$peer_bytes / 1024 / $peer_pages" | bc -l)" "$(echo "$peer_kb / 1024" | bc -l)"
