#!/usr/bin/python3
"""Renders the browser station's screen fonts once, from fonts in Debian's packages.

  scripts/make_fonts.py [--preview DIR]

Writes two files that the repository ships (run it again only to change a font):
- src/webserve/page/cp437_font.js: the page's code page 437 font, 256 shapes of
  8x16 dots taken from console-setup-linux's VGA16 fonts (Uni2-VGA16.psf.gz and, for
  the symbols it lacks, the package's other VGA16 sets; all made from the VGA font
  u_vga16 by Dmitry Bolkhovityanov, under an MIT-style licence; every console font of
  that package is free to copy and change), looked up by each code's Unicode character,
  together with the code page's Unicode characters for typed keys.
- src/syslib/screen_font_tables.inc: the seventeen decorative screen fonts, 91 shapes
  (codes 32 to 122) of 14 lines each, one byte a line, the leftmost dot in the top bit.
  Each is drawn from an outline font of the named style at a large size and reduced to
  7x13 dots (a blank right column and bottom line keep letters apart).
With --preview DIR it also writes one PNG sheet per decorative font for a look.
Needs python3-pil, console-setup-linux and the font packages named in FONTS.
"""
import base64
import gzip
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The VGA shapes of console-setup-linux, all from u_vga16: Uni2 first, then the sets
# that carry the code page's remaining symbols.
PSFS = ["/usr/share/consolefonts/" + n + "-VGA16.psf.gz"
        for n in ("Uni2", "FullGreek", "Lat15", "FullCyrSlav", "CyrKoi", "Arabic")]
# Where a set has a symbol under a neighbouring Unicode character (pointers).
ALTERNATES = {0x25BA: [0x25B6], 0x25C4: [0x25C0]}

# Font number (the supervisor's list), loader name, Debian package, file, licence.
FONTS = [
    (2, "FLOLDENG", "fonts-blankenburg", "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf", "OFL-1.1"),
    (3, "FLAVANTGRD", "fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf", "AGPL-3 with font exception"),
    (4, "FLBAUHAUS", "fonts-comfortaa", "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf", "OFL-1.1"),
    (5, "FLBODONI", "fonts-oldstandard", "/usr/share/fonts/truetype/fonts-oldstandard/OldStandard-Bold.ttf", "OFL-1.1"),
    (6, "FLBROADWAY", "fonts-league-spartan", "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Black.otf", "OFL-1.1"),
    (7, "FLSCRIPT1", "fonts-dancingscript", "/usr/share/fonts/opentype/dancingscript/DancingScript-Bold.otf", "OFL-1.1"),
    (8, "FLSCRIPT2", "fonts-kaushanscript", "/usr/share/fonts/opentype/kaushanscript/KaushanScript-Regular.otf", "OFL-1.1"),
    (9, "FLCALLIGRA", "fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf", "AGPL-3 with font exception"),
    (10, "FLGARAMOND", "fonts-ebgaramond", "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Bold.otf", "OFL-1.1"),
    (11, "FLLEGEND", "fonts-klaudia-berenika", "/usr/share/fonts/truetype/klaudia-berenika/Klaudia-Bold.ttf", "GPL-2 with font exception"),
    (12, "FLPERCY", "fonts-lobster", "/usr/share/fonts/opentype/lobster/lobster.otf", "OFL-1.1"),
    (13, "FLPARKAVE", "fonts-dancingscript", "/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf", "OFL-1.1"),
    (14, "FLCOMPUTER", "fonts-ocr-a", "/usr/share/fonts/truetype/ocr-a/OCRABold.ttf", "public domain"),
    (15, "FLITALIC1", "fonts-linuxlibertine", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_RBI.otf", "OFL-1.1 or GPL-2 with font exception"),
    (16, "FLITALIC2", "fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/C059-BdIta.otf", "AGPL-3 with font exception"),
    (17, "FLDIGITAL", "fonts-dseg", "/usr/share/fonts/truetype/dseg/DSEG14Classic-Bold.ttf", "OFL-1.1"),
    (18, "FLROMANY", "fonts-urw-base35", "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf", "AGPL-3 with font exception"),
]

# Code page 437's characters 0-31 and 127 as the screen shows them; 128-255 from
# Python's codec.
LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]


def cp437_unicode():
    table = []
    for b in range(256):
        if b < 32:
            table.append(LOW[b])
        elif b == 127:
            table.append(0x2302)
        elif b < 128:
            table.append(b)
        else:
            table.append(ord(bytes([b]).decode("cp437")))
    return table


def read_psf(path):
    """Glyph bitmaps and a Unicode -> glyph index map of a PSF1 or PSF2 font."""
    data = gzip.open(path).read()
    umap = {}
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, size, off = 8, height, 4
        glyphs = [data[off + i * size: off + (i + 1) * size] for i in range(count)]
        if mode & 2:
            p = off + count * size
            for i in range(count):
                while True:
                    (u,) = struct.unpack_from("<H", data, p)
                    p += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        umap.setdefault(u, i)
        return width, height, glyphs, umap
    magic, _, hsize, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572:
        raise SystemExit(f"{path}: not a PSF font")
    glyphs = [data[hsize + i * size: hsize + (i + 1) * size] for i in range(count)]
    if flags & 1:
        p = hsize + count * size
        for i in range(count):
            while data[p] != 0xFF:
                if data[p] == 0xFE:
                    p += 1
                    continue
                # one UTF-8 character
                n = 1 if data[p] < 0x80 else 2 if data[p] < 0xE0 else 3 if data[p] < 0xF0 else 4
                umap.setdefault(ord(data[p:p + n].decode("utf-8")), i)
                p += n
            p += 1
    return width, height, glyphs, umap


def vga_font():
    fonts = []
    for path in PSFS:
        width, height, glyphs, umap = read_psf(path)
        if width != 8 or height != 16:
            raise SystemExit(f"{path}: expected 8x16 shapes")
        fonts.append((glyphs, umap))
    uni = cp437_unicode()
    out = bytearray()
    missing = []
    for b in range(256):
        if b == 0:
            out += bytes(16)
            continue
        shape = None
        for u in [uni[b]] + ALTERNATES.get(uni[b], []):
            for glyphs, umap in fonts:
                if u in umap:
                    shape = glyphs[umap[u]]
                    break
            if shape:
                break
        if shape is None:
            missing.append(f"{b:02X}")
            shape = bytes(16)
        out += shape
    if missing:
        raise SystemExit("the VGA fonts lack code page 437 characters " + " ".join(missing))
    return bytes(out), uni


SCALE = 16  # drawn at 16 dots per cell dot, then reduced


def render_font(path):
    """91 shapes of 14 lines for codes 32 to 122."""
    font = ImageFont.truetype(path, 13 * SCALE)
    chars = [chr(c) for c in range(32, 123)]
    # One vertical frame for the whole font, from the tallest and lowest shapes, so
    # that every letter sits on the same base line.
    top, bottom = 10**9, -10**9
    boxes = {}
    for ch in chars:
        bb = font.getbbox(ch)
        boxes[ch] = bb
        if ch.strip() and bb[3] > bb[1]:
            top = min(top, bb[1])
            bottom = max(bottom, bb[3])
    height = bottom - top
    tables = []
    for ch in chars:
        rows = [0] * 14
        bb = boxes[ch]
        if ch.strip() and bb[2] > bb[0] and bb[3] > bb[1]:
            w = bb[2] - bb[0]
            img = Image.new("L", (w, height), 0)
            ImageDraw.Draw(img).text((-bb[0], -top), ch, font=font, fill=255)
            # 13 lines high for the font's frame; at most 7 dots wide, narrower
            # shapes keep their proportion and are centred.
            cell_h = 13
            dots_w = max(1, min(7, round(w * cell_h / height)))
            small = img.resize((dots_w, cell_h), Image.BOX)
            left = (7 - dots_w + 1) // 2
            px = small.load()
            for y in range(cell_h):
                bits = 0
                for x in range(dots_w):
                    if px[x, y] >= 70:
                        bits |= 0x80 >> (left + x)
                rows[y] = bits
        tables.append(rows)
    return tables


def preview(name, tables, outdir):
    img = Image.new("L", (16 * 9 * 3, 6 * 15 * 3), 0)
    px = img.load()
    for i, rows in enumerate(tables):
        cx, cy = (i % 16) * 9, (i // 16) * 15
        for y, bits in enumerate(rows):
            for x in range(8):
                if bits & (0x80 >> x):
                    for dy in range(3):
                        for dx in range(3):
                            px[(cx + x) * 3 + dx, (cy + y) * 3 + dy] = 255
    img.save(os.path.join(outdir, f"{name}.png"))


def main():
    outdir = None
    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        outdir = sys.argv[2]
        os.makedirs(outdir, exist_ok=True)
    vga, uni = vga_font()
    js = os.path.join(ROOT, "src/webserve/page/cp437_font.js")
    with open(js, "w") as f:
        f.write("// Made by scripts/make_fonts.py from console-setup-linux's *-VGA16.psf.gz\n")
        f.write("// (u_vga16 by Dmitry Bolkhovityanov, MIT-style licence). Do not edit.\n")
        f.write("// CP437_FONT: 256 shapes, 16 bytes each, top line first, leftmost dot in the top bit.\n")
        f.write("// CP437_UNICODE: the Unicode character of each code.\n")
        f.write('"use strict";\n')
        f.write("const CP437_FONT = \"" + base64.b64encode(vga).decode() + "\";\n")
        f.write("const CP437_UNICODE = [\n")
        for i in range(0, 256, 16):
            f.write("  " + ", ".join(f"0x{u:04X}" for u in uni[i:i + 16]) + ",\n")
        f.write("];\n")
    inc = os.path.join(ROOT, "src/syslib/screen_font_tables.inc")
    with open(inc, "w") as f:
        f.write("// Made by scripts/make_fonts.py; do not edit. The decorative screen fonts, in the\n")
        f.write("// order of the font list (2 to 18): 91 shapes for codes 32 to 122, 14 lines each.\n")
        for num, name, pkg, path, lic in FONTS:
            tables = render_font(path)
            if outdir:
                preview(name, tables, outdir)
            base = os.path.basename(path)
            f.write(f"// {num} {name}: {base} from {pkg} ({lic})\n")
            f.write("{\n")
            for c, rows in enumerate(tables):
                f.write("  " + ",".join(f"0x{b:02X}" for b in rows) + f",  // {32 + c}\n")
            f.write("},\n")
    print(f"wrote {js} and {inc}")


if __name__ == "__main__":
    main()
