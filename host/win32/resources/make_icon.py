#!/usr/bin/env python3
"""Writes the program's icon: seven 32-bit images (16 to 256 px) of a blue rounded square
with a white ring, drawn here so that no binary needs to be kept in the tree."""
import struct
import sys

SIZES = [16, 24, 32, 48, 64, 128, 256]
BLUE = (0xFF, 0x6B, 0x2F)  # #2F6BFF as blue, green, red


def coverage(x, y, size):
    """0..255 opacity and whether the pixel is on the white ring."""
    cx = cy = (size - 1) / 2.0
    radius = size * 0.22
    half = size / 2.0 - 0.5
    dx = max(abs(x - cx) - (half - radius), 0.0)
    dy = max(abs(y - cy) - (half - radius), 0.0)
    inside = (dx * dx + dy * dy) ** 0.5 <= radius
    distance = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    ring = size * 0.24 <= distance <= size * 0.34
    return (255 if inside else 0), ring


def image(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(size):
            alpha, ring = coverage(x, y, size)
            b, g, r = (0xFF, 0xFF, 0xFF) if ring else BLUE
            row += bytes((b, g, r, alpha))
        rows.append(bytes(row))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)  # the alpha channel decides; the mask stays clear
    return header + b''.join(rows) + mask


def main(path):
    images = [image(s) for s in SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(SIZES)))
    offset = 6 + 16 * len(SIZES)
    for size, data in zip(SIZES, images):
        dim = 0 if size >= 256 else size
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1])
