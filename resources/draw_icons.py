#!/usr/bin/env python3
"""Draws Tunewick's pixel icons as XPM files: the 16 x 16 folder and player glyphs and the 32 x 32
program icon. The larger sizes, for high-DPI screens and the desktop's icon theme, are drawn as
SVG in icons/ and rendered by icons/render.sh.

Run it after changing a drawing; the files it writes are what the program and the desktop load.
"""


# The open folder. Palette letters: . outline, y yellow, o dark yellow, g light grey, w white.
# R (pure red) is the transparent colour, as the glyph's bottom-left pixel.
FOLDER = [
    "RRRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRRR",
    "RR....RRRRRRRRRR",
    "R.wyyy.RRRRRRRRR",
    "R.yyyyy......RRR",
    "R.yy.......y.RRR",
    "R.yy.gwwwg.y.RRR",
    "R.yy.gwwwg.y.RRR",
    "R.y.............",
    "R.y.yyyyyyyyyy.R",
    "R..yyyyyyyyyy.RR",
    "R..yyyyyyyyyy.RR",
    "R.yyyyyyyyyy.RRR",
    "R.oooooooooo.RRR",
    "R............RRR",
    "RRRRRRRRRRRRRRRR",
]

FOLDER_COLOURS = {".": "#000000", "y": "#FFFF00", "o": "#808000", "g": "#C0C0C0", "w": "#FFFFFF"}
# The same picture in greys, for the inert copy under the Open button.
FOLDER_GREYS = {".": "#808080", "y": "#C0C0C0", "o": "#A0A0A0", "g": "#D0D0D0", "w": "#E0E0E0"}


def icon():
    """32 x 32: a blue eighth note on a pale page with a folded corner."""
    size = 32
    rows = [["R"] * size for _ in range(size)]
    # page with outline and folded top-right corner
    for y in range(2, 30):
        for x in range(5, 27):
            rows[y][x] = "w"
    for x in range(5, 27):
        rows[2][x] = "."
        rows[29][x] = "."
    for y in range(2, 30):
        rows[y][5] = "."
        rows[y][26] = "."
    for i in range(7):  # the fold
        for x in range(26 - 6 + i, 27):
            rows[2 + i][x] = "R"
        rows[2 + i][26 - 6 + i] = "."
        rows[8][20 + i] = "."
        rows[2 + i][20] = "."
        for x in range(21, 26 - 6 + i):
            rows[2 + i][x] = "g"
    # note head (ellipse) and stem with a flag
    cx, cy = 13.5, 23.0
    for y in range(18, 28):
        for x in range(8, 20):
            if ((x - cx) / 4.6) ** 2 + ((y - cy) / 3.3) ** 2 <= 1.0:
                rows[y][x] = "b"
    for y in range(7, 23):
        rows[y][17] = "b"
        rows[y][18] = "b"
    flag = [(19, 8), (20, 9), (21, 10), (22, 11), (22, 12), (23, 13), (23, 14), (22, 15), (22, 16), (21, 17)]
    for x, y in flag:
        rows[y][x] = "b"
        rows[y][x - 1] = "b"
    for y in range(7, 10):
        rows[y][19] = "b"
    # soft shading at the page's lower edge
    for x in range(6, 26):
        rows[28][x] = "g"
    return ["".join(r) for r in rows]


# Player glyphs; f is the fill colour of each.
PLAYER_GLYPHS = {
    "play": [
        "RRRRRRRRRRRRRRRR",
        "RRRRRRRRRRRRRRRR",
        "RRRRR.RRRRRRRRRR",
        "RRRRR..RRRRRRRRR",
        "RRRRR.f.RRRRRRRR",
        "RRRRR.ff.RRRRRRR",
        "RRRRR.fff.RRRRRR",
        "RRRRR.ffff.RRRRR",
        "RRRRR.ffff.RRRRR",
        "RRRRR.fff.RRRRRR",
        "RRRRR.ff.RRRRRRR",
        "RRRRR.f.RRRRRRRR",
        "RRRRR..RRRRRRRRR",
        "RRRRR.RRRRRRRRRR",
        "RRRRRRRRRRRRRRRR",
        "RRRRRRRRRRRRRRRR",
    ],
    "pause": ["RRRRRRRRRRRRRRRR"] * 3 + ["RRRR...RR...RRRR"] + ["RRRR.f.RR.f.RRRR"] * 8
    + ["RRRR...RR...RRRR"] + ["RRRRRRRRRRRRRRRR"] * 3,
    "stop": ["RRRRRRRRRRRRRRRR"] * 4 + ["RRRR........RRRR"] + ["RRRR.ffffff.RRRR"] * 6
    + ["RRRR........RRRR"] + ["RRRRRRRRRRRRRRRR"] * 4,
}

PLAYER_FILLS = {"play": "#00C000", "pause": "#0000C0", "stop": "#C00000"}

ICON_COLOURS = {".": "#000000", "w": "#FFFFFF", "g": "#C0C0C0", "b": "#0000C0"}


def write_xpm(path, name, rows, colours):
    keys = sorted(colours)
    lines = [f'"{len(rows[0])} {len(rows)} {len(keys) + 1} 1",', '"R c None",']
    lines += [f'"{k} c {colours[k]}",' for k in keys]
    lines += [f'"{r}",' for r in rows]
    lines[-1] = lines[-1].rstrip(",")
    with open(path, "w") as out:
        out.write(f"/* XPM */\nstatic const char *{name}[] = {{\n")
        out.write("\n".join(lines))
        out.write("\n};\n")


if __name__ == "__main__":
    write_xpm("folder.xpm", "folder", FOLDER, FOLDER_COLOURS)
    write_xpm("folder-grey.xpm", "folder_grey", FOLDER, FOLDER_GREYS)
    write_xpm("tunewick.xpm", "tunewick", icon(), ICON_COLOURS)
    for kind, fill in PLAYER_FILLS.items():
        write_xpm(f"{kind}.xpm", kind, PLAYER_GLYPHS[kind], {".": "#000000", "f": fill})
