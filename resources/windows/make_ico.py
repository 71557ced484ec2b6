#!/usr/bin/env python3
"""Packs PNG images, in the order given, into one .ico file (PNG-compressed entries).

usage: make_ico.py OUTPUT.ico IMAGE.png...

Each image must be a square 8-bit RGBA PNG of at most 256 pixels; its entry says 32 bits per
pixel. The order of the arguments is the order of the icon directory.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"{name}: not a PNG file")
    width, height, bit_depth, color_type = struct.unpack(">IIBB", data[16:26])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"{name}: {width}x{height}, want a square of at most 256 pixels")
    if bit_depth != 8 or color_type != 6:
        sys.exit(f"{name}: want 8-bit RGBA (32 bits per pixel)")
    return width


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    output, inputs = argv[1], argv[2:]
    images = []
    for name in inputs:
        with open(name, "rb") as f:
            data = f.read()
        images.append((png_size(data, name), data))

    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = [], []
    for size, data in images:
        # A 256-pixel side is written as 0: the field is one byte.
        side = 0 if size == 256 else size
        entries.append(struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset))
        blobs.append(data)
        offset += len(data)
    with open(output, "wb") as f:
        f.write(header + b"".join(entries) + b"".join(blobs))


if __name__ == "__main__":
    main(sys.argv)
