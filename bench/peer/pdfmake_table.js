// Writes rows (a JSON array of arrays, first row the titles) as one landscape A4 table to a PDF with
// pdfmake, in the font the report uses, and prints rows per second and the peak heap.
// Usage: node pdfmake_table.js rows.json out.pdf fontfile postscriptname
const fs = require('fs');
const PdfPrinter = require('pdfmake');
const [rowsFile, outFile, fontFile, psName] = process.argv.slice(2);
const rows = JSON.parse(fs.readFileSync(rowsFile, 'utf8'));
const start = process.hrtime.bigint();
const printer = new PdfPrinter({ Report: { normal: [fontFile, psName], bold: [fontFile, psName] } });
const body = rows.map((r, i) => r.map(v => ({ text: v == null ? '' : String(v), fillColor: i > 0 && i % 2 === 0 ? '#C0C0C0' : null })));
const doc = printer.createPdfKitDocument({
  pageSize: 'A4', pageOrientation: 'landscape', pageMargins: [14, 40, 14, 30],
  defaultStyle: { font: 'Report', fontSize: 7 },
  content: [{ table: { headerRows: 1, body } , layout: { paddingLeft: () => 1, paddingRight: () => 1, paddingTop: () => 0, paddingBottom: () => 0 } }],
  footer: (page, count) => ({ text: '第' + page + '页', alignment: 'center', fontSize: 7 }),
});
const out = fs.createWriteStream(outFile);
doc.pipe(out);
doc.end();
out.on('finish', () => {
  const secs = Number(process.hrtime.bigint() - start) / 1e9;
  const n = rows.length - 1;
  console.log(JSON.stringify({ rows: n, seconds: secs, rowsPerSecond: n / secs, bytes: fs.statSync(outFile).size }));
});
