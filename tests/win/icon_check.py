"""Checks the program icon file against the drawing:
    icon_check.py ICON_GEN HALVANE.ICO
Every size is the drawing's pixels (icon_gen --rgba SIZE); those up to 64 are
32-bit bitmaps with the mask, 256 is a PNG file, 8-bit RGBA, whose directory
entry says 0 x 0. The PNG is decoded here, chunk by chunk, with every filter
type a writer may pick, so that a fault in the writer's filters, byte order or
checksums shows as a failure."""
import struct
import subprocess
import sys
import tempfile
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def drawing(icon_gen, size):
    with tempfile.NamedTemporaryFile() as out:
        subprocess.run([icon_gen, "--rgba", str(size), out.name], check=True)
        return open(out.name, "rb").read()


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def decode_png(data):
    """RGBA rows of an 8-bit RGBA PNG, or None after recording why not."""
    if not check(data[:8] == b"\x89PNG\r\n\x1a\n", "the 256-pixel image has no PNG signature"):
        return None
    at, chunks = 8, []
    while at < len(data):
        if not check(at + 12 <= len(data), "a PNG chunk runs past the image's end"):
            return None
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        check(zlib.crc32(kind + body) == crc, f"the PNG chunk {kind!r} has a wrong CRC")
        chunks.append((kind, body))
        at += 12 + length
    kinds = [kind for kind, _ in chunks]
    check(kinds[0] == b"IHDR" and kinds[-1] == b"IEND" and b"IDAT" in kinds, f"PNG chunks {kinds}")
    check(chunks[0][1] == struct.pack(">IIBBBBB", 256, 256, 8, 6, 0, 0, 0),
          f"PNG header {chunks[0][1].hex()}, expected 256 x 256, 8-bit RGBA, not interlaced")
    try:
        raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    except zlib.error as error:
        check(False, f"the PNG's data does not inflate: {error}")
        return None
    stride = 256 * 4
    if not check(len(raw) == 256 * (stride + 1), f"the PNG inflates to {len(raw)} bytes"):
        return None
    rows, previous = [], bytearray(stride)
    for y in range(256):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if not check(kind <= 4, f"PNG row {y} has filter type {kind}"):
            return None
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up_left = previous[i - 4] if i >= 4 else 0
            predicted = [0, left, previous[i], (left + previous[i]) // 2, paeth(left, previous[i], up_left)][kind]
            line[i] = (line[i] + predicted) & 0xFF
        rows.append(bytes(line))
        previous = line
    return b"".join(rows)


def bitmap_rgba(image, size):
    """RGBA rows, top first, of a 32-bit icon bitmap, or None."""
    header = struct.unpack("<IiiHHI", image[:20])
    if not check(header == (40, size, size * 2, 1, 32, 0), f"{size} pixels: bitmap header {header}"):
        return None
    mask_stride = (size + 31) // 32 * 4
    check(len(image) == 40 + size * size * 4 + mask_stride * size, f"{size} pixels: {len(image)} bytes")
    rows = []
    for y in reversed(range(size)):
        row = image[40 + y * size * 4:40 + (y + 1) * size * 4]
        rows.append(b"".join(bytes((row[i + 2], row[i + 1], row[i], row[i + 3])) for i in range(0, len(row), 4)))
    return b"".join(rows)


def main(icon_gen, ico_path):
    ico = open(ico_path, "rb").read()
    check(struct.unpack("<HHH", ico[:6]) == (0, 1, len(SIZES)), f"icon header {ico[:6].hex()}")
    for i, size in enumerate(SIZES):
        width, height, colours, _, planes, bits, length, offset = struct.unpack("<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
        check((width, height) == (size % 256, size % 256), f"{size} pixels: the entry says {width} x {height}")
        check((colours, planes, bits) == (0, 1, 32), f"{size} pixels: colours {colours}, planes {planes}, bits {bits}")
        if not check(offset + length <= len(ico), f"{size} pixels: the image runs past the file's end"):
            continue
        image = ico[offset:offset + length]
        pixels = decode_png(image) if size == 256 else bitmap_rgba(image, size)
        if pixels is not None:
            check(pixels == drawing(icon_gen, size), f"{size} pixels: the image is not the drawing")
    print("\n".join(failures) or f"the icon holds the drawing at {SIZES}; 256 as PNG")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
