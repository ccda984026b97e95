#!/usr/bin/env bash
# Copies the demo program folder (built beside the benchmarks: ninja program_folder) to FOLDER with every
# outpatient visit eight times over under new numbers: 1,052,648 visits, for the million-row benchmarks.
#   bench/make_million_demo.sh FOLDER [BUILD_DIR]
set -euo pipefail
target="${1:?usage: bench/make_million_demo.sh FOLDER [BUILD_DIR]}"
build="${2:-$(cd "$(dirname "$0")/.." && pwd)/build}"
rm -rf "$target"
mkdir -p "$target"
cp -r "$build/program/." "$target/"
rm -f "$target/vantaro"
sqlite3 "$target/hospital.db" <<'SQL'
insert into 门诊就诊
  select 就诊ID + k * 131581, 病人ID, 科室编码, 医生编码, 就诊时间, 初复诊, 诊断, 费别编码, 医保标志,
         挂号费, 检查费, 化验费, 治疗费, 药品费, 总金额, 统筹支付, 个人支付
  from 门诊就诊, (select 1 as k union all select 2 union all select 3 union all select 4
                  union all select 5 union all select 6 union all select 7);
SQL
echo "$target: $(sqlite3 "$target/hospital.db" 'select count(*) from 门诊就诊') visits"
