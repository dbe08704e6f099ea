"""DDS files: writing one level (uncompressed or DXT1/3/5) and reading any of them back."""
import struct

import numpy as np

from kavtools import dxt
from kavtools.binio import FormatError

# name: (device format number, bits, pixel-format flags, R, G, B, A masks)
DDPF_ALPHAPIXELS, DDPF_ALPHA, DDPF_FOURCC, DDPF_RGB, DDPF_LUMINANCE = 0x1, 0x2, 0x4, 0x40, 0x20000
UNCOMPRESSED = {
    "A8R8G8B8": (21, 32, DDPF_RGB | DDPF_ALPHAPIXELS, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
    "X8R8G8B8": (22, 32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0),
    "R8G8B8": (20, 24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0),
    "R5G6B5": (23, 16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0),
    "X1R5G5B5": (24, 16, DDPF_RGB, 0x7C00, 0x03E0, 0x001F, 0),
    "A1R5G5B5": (25, 16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x7C00, 0x03E0, 0x001F, 0x8000),
    "A4R4G4B4": (26, 16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x0F00, 0x00F0, 0x000F, 0xF000),
    "R3G3B2": (27, 8, DDPF_RGB, 0xE0, 0x1C, 0x03, 0),
    "A8": (28, 8, DDPF_ALPHA, 0, 0, 0, 0xFF),
    "X4R4G4B4": (30, 16, DDPF_RGB, 0x0F00, 0x00F0, 0x000F, 0),
    "L8": (50, 8, DDPF_LUMINANCE, 0xFF, 0, 0, 0),
    "A8L8": (51, 16, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0xFF, 0, 0, 0xFF00),
    "A4L4": (52, 8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0x0F, 0, 0, 0xF0),
}
COMPRESSED = ("DXT1", "DXT3", "DXT5")
FORMATS = tuple(UNCOMPRESSED) + COMPRESSED
# Alpha bits the engine gives a texture of each format.
ALPHA_BITS = {"A8R8G8B8": 8, "A8": 8, "A8L8": 8, "A4R4G4B4": 4, "DXT3": 4, "DXT5": 4,
              "A1R5G5B5": 1, "DXT1": 1}


def _shift(mask):
    return (mask & -mask).bit_length() - 1 if mask else 0


def _pack_pixels(rgba, fmt):
    _, bits, flags, rm, gm, bm, am = UNCOMPRESSED[fmt]
    rgba = rgba.astype(np.float64)
    if flags & DDPF_LUMINANCE:
        lum = rgba[..., 0] * 0.299 + rgba[..., 1] * 0.587 + rgba[..., 2] * 0.114
        channels = [(rm, lum), (am, rgba[..., 3])]
    else:
        channels = [(rm, rgba[..., 0]), (gm, rgba[..., 1]), (bm, rgba[..., 2]), (am, rgba[..., 3])]
    word = np.zeros(rgba.shape[:2], np.uint64)
    for mask, value in channels:
        if mask:
            top = mask >> _shift(mask)
            q = np.clip(np.round(value * top / 255), 0, top).astype(np.uint64)
            word |= q << np.uint64(_shift(mask))
    nbytes = bits // 8
    le = word.astype("<u8").view(np.uint8).reshape(rgba.shape[0], rgba.shape[1], 8)
    return le[:, :, :nbytes].tobytes()


def _unpack_pixels(data, width, height, bits, flags, masks):
    nbytes = bits // 8
    raw = np.frombuffer(data, np.uint8).reshape(height, width, nbytes)
    padded = np.zeros((height, width, 8), np.uint8)
    padded[:, :, :nbytes] = raw
    word = padded.view("<u8").reshape(height, width)
    rm, gm, bm, am = masks

    def chan(mask, default):
        if not mask:
            return np.full((height, width), default, np.uint8)
        top = mask >> _shift(mask)
        v = (word >> np.uint64(_shift(mask))) & np.uint64(top)
        return np.round(v.astype(np.float64) * 255 / top).astype(np.uint8)

    if flags & DDPF_LUMINANCE:
        lum = chan(rm, 0)
        r = g = b = lum
    else:
        r, g, b = chan(rm, 0), chan(gm, 0), chan(bm, 0)
    a = chan(am, 255) if (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) else np.full_like(r, 255)
    return np.stack([r, g, b, a], axis=-1)


def write_dds(rgba, fmt):
    """One-level DDS of an RGBA uint8 image in the named format."""
    rgba = np.asarray(rgba, np.uint8)
    height, width = rgba.shape[:2]
    if fmt in COMPRESSED:
        data = dxt.encode(rgba, fmt)
        pf = struct.pack("<II4sIIIII", 32, DDPF_FOURCC, fmt.encode("ascii"), 0, 0, 0, 0, 0)
        flags, pitch = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, len(data)
    elif fmt in UNCOMPRESSED:
        _, bits, pflags, rm, gm, bm, am = UNCOMPRESSED[fmt]
        data = _pack_pixels(rgba, fmt)
        pf = struct.pack("<II4sIIIII", 32, pflags, b"\0\0\0\0", bits, rm, gm, bm, am)
        flags, pitch = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, width * bits // 8
    else:
        raise ValueError("unknown texture format %s (known: %s)" % (fmt, ", ".join(FORMATS)))
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, height, width, pitch, 0, 1)
    header += b"\0" * 44 + pf + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    assert len(header) == 128
    return header + data


def read_dds(data):
    """-> dict(width, height, format, levels: [bytes]); raises FormatError."""
    if len(data) < 128 or data[:4] != b"DDS ":
        raise FormatError("not a DDS file (%d bytes)" % len(data))
    height, width = struct.unpack_from("<II", data, 12)
    mips = max(1, struct.unpack_from("<I", data, 28)[0])
    pflags, fourcc, bits, rm, gm, bm, am = struct.unpack_from("<I4sIIIII", data, 80)
    fmt = None
    if pflags & DDPF_FOURCC:
        fmt = fourcc.decode("latin-1")
        if fmt not in COMPRESSED:
            raise FormatError("unsupported DDS FourCC %r" % fourcc)
    else:
        for name, (_, b, f, r, g, bl, a) in UNCOMPRESSED.items():
            if b == bits and (r, g, bl) == (rm, gm, bm) and a == (am if pflags & (DDPF_ALPHAPIXELS | DDPF_ALPHA) else 0) \
                    and (f & DDPF_LUMINANCE) == (pflags & DDPF_LUMINANCE):
                fmt = name
                break
        if fmt is None:
            raise FormatError("unsupported DDS pixel format (bits %d, masks %x %x %x %x)" % (bits, rm, gm, bm, am))
    levels, pos, w, h = [], 128, width, height
    for _ in range(mips):
        size = dxt.level_size(w, h, fmt) if fmt in COMPRESSED else w * h * UNCOMPRESSED[fmt][1] // 8
        if pos + size > len(data):
            if not levels:
                raise FormatError("DDS level 0 cut short (%d of %d bytes)" % (len(data) - pos, size))
            break
        levels.append(data[pos:pos + size])
        pos += size
        w, h = max(1, w // 2), max(1, h // 2)
    return {"width": width, "height": height, "format": fmt, "levels": levels,
            "pixel_flags": pflags, "masks": (rm, gm, bm, am), "bits": bits}


def decode_dds(data):
    """First level of a DDS file as an RGBA uint8 image."""
    info = read_dds(data)
    w, h, fmt = info["width"], info["height"], info["format"]
    if fmt in COMPRESSED:
        return dxt.decode(info["levels"][0], w, h, fmt)
    return _unpack_pixels(info["levels"][0], w, h, info["bits"], info["pixel_flags"], info["masks"])
