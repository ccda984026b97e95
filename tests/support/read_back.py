#!/usr/bin/python3
# Reads an exported file back with Python's own readers and prints one line per cell:
#   row<TAB>column<TAB>kind<TAB>value as JSON (ASCII only, so lone surrogates survive the pipe)
# xlsx: openpyxl, kind its data type ("s" text, "n" number, "f" formula); csv: the csv module with the
# given separator, kind "s"; txt/html/rtf: the whole file decoded as strict UTF-8, one cell.
# Exit 2 when the file cannot be read (an XML parser rejecting the sheet, bytes that are not UTF-8).
import csv
import io
import json
import sys


def out(r, c, kind, value):
    print(f"{r}\t{c}\t{kind}\t{json.dumps(value, ensure_ascii=True)}")


def main():
    kind, path = sys.argv[1], sys.argv[2]
    try:
        if kind == "xlsx":
            import openpyxl
            book = openpyxl.load_workbook(path)
            for sheet in book.worksheets:
                for row in sheet.iter_rows():
                    for cell in row:
                        if cell.value is not None:
                            out(cell.row, cell.column, cell.data_type, cell.value)
        elif kind == "csv":
            sep = sys.argv[3] if len(sys.argv) > 3 else ","
            with open(path, encoding="utf-8-sig", errors="strict", newline="") as f:
                for r, row in enumerate(csv.reader(f, delimiter=sep), 1):
                    for c, value in enumerate(row, 1):
                        out(r, c, "s", value)
        else:
            with open(path, "rb") as f:
                out(1, 1, "s", f.read().decode("utf-8", errors="strict"))
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        print(f"unreadable: {type(e).__name__}: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
