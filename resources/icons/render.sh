#!/usr/bin/env bash
# Renders the SVG drawings to the PNG sizes the program and the icon theme load. The 1x glyphs and
# the 32-pixel window icon stay the pixel drawings of ../draw_icons.py.
# Needs: librsvg2-bin. Run it here after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 96 128 256; do
  rsvg-convert -w "$size" -h "$size" tunewick.svg -o "tunewick-$size.png"
done
for glyph in folder folder-grey play pause stop; do
  for scale in 2 3; do
    rsvg-convert -w $((16 * scale)) -h $((16 * scale)) "$glyph.svg" -o "$glyph@${scale}x.png"
  done
done
