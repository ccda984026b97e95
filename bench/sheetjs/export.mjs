// Writes the rows of a JSON file (an array of objects, as `sqlite3 -json` prints them) with the npm
// package xlsx (SheetJS): the first 65,535 rows as a BIFF8 worksheet (.xls) and all rows as a workbook
// (.xlsx), the same cells the program's exports write. Prints time, rows per second and peak memory.
//   node export.mjs ROWS.json OUTDIR [xls|xlsx]   (a format named: that one only)
import { readFileSync, writeFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const XLSX = require(process.env.SHEETJS_MODULE || "xlsx");

const [input, outDir, only] = process.argv.slice(2);
const rows = JSON.parse(readFileSync(input, "utf8"));
const header = rows.length ? Object.keys(rows[0]) : [];
const aoa = [header, ...rows.map((r) => header.map((k) => (r[k] === null ? undefined : r[k])))];
let peak = process.memoryUsage().rss;
const track = () => { peak = Math.max(peak, process.memoryUsage().rss); };

function run(name, data, bookType, file) {
  const t0 = process.hrtime.bigint();
  const ws = XLSX.utils.aoa_to_sheet(data, { dateNF: "yyyy-mm-dd hh:mm" });
  track();
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, ws, "Sheet1");
  const out = XLSX.write(wb, { type: "buffer", bookType, compression: bookType === "xlsx" });
  track();
  writeFileSync(file, out);
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  const n = data.length - 1;
  console.log(`SheetJS ${name}: ${n} rows in ${ms.toFixed(0)} ms = ${Math.round(n / (ms / 1000))} rows/s, ` +
              `${(statSync(file).size / 1048576).toFixed(1)} MB, peak RSS ${(peak / 1048576).toFixed(0)} MB`);
}

if (!only || only === "xls") run("xls (BIFF8)", aoa.slice(0, 65536), "biff8", `${outDir}/sheetjs.xls`);
if (!only || only === "xlsx") run("xlsx", aoa, "xlsx", `${outDir}/sheetjs.xlsx`);
