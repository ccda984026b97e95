#!/usr/bin/env python3
"""Compares two PDFs page by page at 100 dpi: renders the given pages with pdftoppm (greyscale PGM) and
prints, for each page, how many pixels differ by more than a quarter of full scale and the box they lie in;
writes a difference picture (PNG, differing pixels black) beside the output prefix for looking at.
Usage: pdf_pages_compare.py before.pdf after.pdf out_prefix page [page ...]"""
import struct, subprocess, sys, zlib

def render(pdf, page):
    data = subprocess.run(["pdftoppm", "-r", "100", "-gray", "-f", str(page), "-l", str(page), pdf],
                          check=True, capture_output=True).stdout
    # P5 header: magic, width, height, maxval, then bytes
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not data[end:end + 1].isspace(): end += 1
        parts.append(data[pos:end]); pos = end
    pos += 1
    return int(parts[1]), int(parts[2]), data[pos:]

def write_png(path, w, h, grey):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(grey[y * w:(y + 1) * w]) for y in range(h))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def main():
    before, after, prefix, pages = sys.argv[1], sys.argv[2], sys.argv[3], [int(p) for p in sys.argv[4:]]
    for page in pages:
        w1, h1, a = render(before, page)
        w2, h2, b = render(after, page)
        if (w1, h1) != (w2, h2):
            print(f"page {page}: sizes differ {w1}x{h1} / {w2}x{h2}")
            continue
        out = bytearray(b"\xff" * (w1 * h1))
        n, box = 0, [w1, h1, -1, -1]
        for i in range(w1 * h1):
            if abs(a[i] - b[i]) > 64:
                n += 1
                out[i] = 0
                x, y = i % w1, i // w1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        write_png(f"{prefix}-{page}.png", w1, h1, out)
        print(f"page {page}: {n} of {w1 * h1} pixels differ" + (f", within {box}" if n else ""))

main()
