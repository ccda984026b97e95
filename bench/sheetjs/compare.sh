#!/usr/bin/env bash
# Compares the program's XLS and XLSX exports of the demo's largest query (门诊就诊明细, every row) with
# the npm package xlsx (SheetJS) writing the same rows from node as BIFF8 and as XLSX.
#   bench/sheetjs/compare.sh            (after: scripts/build.sh -j2 bench_app_export program_folder)
# Installs xlsx@0.18.5 into build/sheetjs once. The figures of both sides go to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${VANTARO_BUILD_DIR:-$root/build}"
work="$build/sheetjs"
db="$build/program/hospital.db"
mkdir -p "$work"
[ -f "$db" ] || { echo "no demo database: scripts/build.sh -j2 program_folder" >&2; exit 1; }
[ -d "$work/node_modules/xlsx" ] || npm install --prefix "$work" --no-audit --no-fund --silent xlsx@0.18.5

# The statement the program runs with the panel's default values.
sql="select v.就诊ID as 就诊号, v.就诊时间, p.门诊号, p.姓名 as 病人姓名, p.性别,
       k.科室名称 as 科室, d.姓名 as 医生, v.初复诊, v.诊断, f.费别名称 as 费别,
       v.挂号费, v.检查费, v.化验费, v.治疗费, v.药品费, v.总金额, v.统筹支付, v.个人支付
from 门诊就诊 v
  join 病人 p on p.病人ID = v.病人ID
  join 科室 k on k.科室编码 = v.科室编码
  join 医生 d on d.医生编码 = v.医生编码
  join 费别 f on f.费别编码 = v.费别编码
where v.就诊时间 >= '2025-01-01 00:00:00' and '2026-12-31 23:59:59' >= v.就诊时间
order by v.就诊ID"
sqlite3 -json "$db" "$sql" > "$work/rows.json"

echo "== SheetJS (node $(node --version))"
SHEETJS_MODULE="$work/node_modules/xlsx" node "$root/bench/sheetjs/export.mjs" "$work/rows.json" "$work"

echo "== vantaro (one process per format)"
for f in Xls Xlsx; do
  QT_QPA_PLATFORM=offscreen "$build/bin/bench_app_export" --benchmark_filter="Export$f/" 2>/dev/null | grep "^Export"
done
