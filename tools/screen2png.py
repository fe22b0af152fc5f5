#!/usr/bin/python3
"""Draws a headless screen dump (--dump text and --dump-attrs hex) as a PNG in the PC's
16-colour text palette, with DejaVu Sans Mono (it has every CP437 glyph).
usage: screen2png.py SCREEN.txt ATTRS.hex OUT.png   (Debian python3-pil, fonts-dejavu-core)"""
import sys
from PIL import Image, ImageDraw, ImageFont

# The colours of the PC's text modes: 0-7 normal, 8-15 bright; brown is 6.
PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'
CELL_W, CELL_H, ROWS, COLS = 10, 20, 25, 80


def render(text_path, attr_path, out_path):
    rows = open(text_path, encoding='utf-8').read().split('\n')
    attrs = [bytes.fromhex(line.strip()) for line in open(attr_path).read().split('\n')]
    font = ImageFont.truetype(FONT, 16)
    img = Image.new('RGB', (COLS * CELL_W, ROWS * CELL_H), PALETTE[0])
    draw = ImageDraw.Draw(img)
    for r in range(ROWS):
        line = rows[r] if r < len(rows) else ''
        for c in range(COLS):
            a = attrs[r][c] if r < len(attrs) and c < len(attrs[r]) else 0x07
            fg, bg = PALETTE[a & 15], PALETTE[(a >> 4) & 7]  # bit 7 is blink: shown steady
            x, y = c * CELL_W, r * CELL_H
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=bg)
            glyph = line[c] if c < len(line) else ' '
            if glyph != ' ':
                draw.text((x, y + 1), glyph, font=font, fill=fg)
    img.save(out_path)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    render(*sys.argv[1:])
