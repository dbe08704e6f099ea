"""DXT1/3/5 block compression and decompression with numpy.

The encoder aims for correctness, not quality: endpoints are the extreme pixels along the
principal colour axis of each 4x4 block, indices the nearest palette entries. The decoder
follows the block rules exactly (integer palette arithmetic), so the engine's decoder can be
compared byte for byte with it.
"""
import numpy as np

BLOCK_BYTES = {"DXT1": 8, "DXT3": 16, "DXT5": 16}


def _to_blocks(rgba):
    """(H, W, 4) uint8 -> (blocks_y * blocks_x, 16, 4), edges replicated to whole blocks."""
    h, w = rgba.shape[:2]
    bh, bw = max(1, (h + 3) // 4), max(1, (w + 3) // 4)
    padded = np.pad(rgba, ((0, bh * 4 - h), (0, bw * 4 - w), (0, 0)), mode="edge")
    blocks = padded.reshape(bh, 4, bw, 4, 4).transpose(0, 2, 1, 3, 4).reshape(bh * bw, 16, 4)
    return blocks, bh, bw


def _from_blocks(blocks, bh, bw, h, w):
    img = blocks.reshape(bh, bw, 4, 4, 4).transpose(0, 2, 1, 3, 4).reshape(bh * 4, bw * 4, 4)
    return img[:h, :w]


def _pack565(c):
    c = np.asarray(c, dtype=np.float64)
    r = np.clip(np.round(c[..., 0] * 31 / 255), 0, 31).astype(np.uint16)
    g = np.clip(np.round(c[..., 1] * 63 / 255), 0, 63).astype(np.uint16)
    b = np.clip(np.round(c[..., 2] * 31 / 255), 0, 31).astype(np.uint16)
    return (r << 11) | (g << 5) | b


def _unpack565(v):
    v = np.asarray(v, dtype=np.int32)
    r, g, b = (v >> 11) & 31, (v >> 5) & 63, v & 31
    return np.stack([(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)], axis=-1)


def _color_palette(c0, c1, four_always):
    """(n,) endpoint words -> (n, 4, 4) RGBA palettes as the decoder builds them."""
    e0, e1 = _unpack565(c0), _unpack565(c1)
    four = np.ones(c0.shape, bool) if four_always else (c0 > c1)
    p2 = np.where(four[:, None], (2 * e0 + e1) // 3, (e0 + e1) // 2)
    p3 = np.where(four[:, None], (e0 + 2 * e1) // 3, 0)
    pal = np.zeros(c0.shape + (4, 4), np.int32)
    pal[:, 0, :3], pal[:, 1, :3], pal[:, 2, :3], pal[:, 3, :3] = e0, e1, p2, p3
    pal[:, :, 3] = 255
    pal[:, 3, 3] = np.where(four, 255, 0)
    return pal


def _principal_endpoints(rgb, mask):
    """Extreme pixels of each block along its principal axis, counting masked pixels only."""
    w = mask.astype(np.float64)[..., None]
    count = np.maximum(w.sum(axis=1), 1)
    mean = (rgb * w).sum(axis=1) / count
    d = (rgb - mean[:, None, :]) * w
    cov = np.einsum("nki,nkj->nij", d, d)
    axis = np.ones((rgb.shape[0], 3))
    for _ in range(6):
        axis = np.einsum("nij,nj->ni", cov, axis)
        axis /= np.maximum(np.linalg.norm(axis, axis=1, keepdims=True), 1e-9)
    proj = np.einsum("nki,ni->nk", rgb - mean[:, None, :], axis)
    hi = np.argmax(np.where(mask, proj, -np.inf), axis=1)
    lo = np.argmin(np.where(mask, proj, np.inf), axis=1)
    idx = np.arange(rgb.shape[0])
    return rgb[idx, hi], rgb[idx, lo]


def _encode_colors(blocks, dxt1):
    n = blocks.shape[0]
    rgb = blocks[..., :3].astype(np.float64)
    transparent = (blocks[..., 3] < 128) if dxt1 else np.zeros(blocks.shape[:2], bool)
    opaque = ~transparent
    any_opaque = opaque.any(axis=1)
    mask = np.where(any_opaque[:, None], opaque, True)
    e0, e1 = _principal_endpoints(rgb, mask)
    c0, c1 = _pack565(e0), _pack565(e1)
    punch = transparent.any(axis=1)
    # DXT1: four-colour mode needs c0 > c1, the punch-through mode c0 <= c1.
    swap = np.where(punch, c0 > c1, c0 < c1) if dxt1 else c0 < c1
    c0, c1 = np.where(swap, c1, c0), np.where(swap, c0, c1)
    pal = _color_palette(c0, c1, four_always=not dxt1)
    dist = ((rgb[:, :, None, :] - pal[:, None, :, :3]) ** 2).sum(-1)  # (n, 16, 4)
    if dxt1:
        three = ~(c0 > c1)
        dist[:, :, 3] = np.where(three[:, None], np.inf, dist[:, :, 3])
    idx = np.argmin(dist, axis=2).astype(np.uint32)
    idx = np.where(transparent, 3, idx)
    words = (idx << (2 * np.arange(16, dtype=np.uint32))).sum(axis=1).astype(np.uint32)
    out = np.zeros(n, dtype=[("c0", "<u2"), ("c1", "<u2"), ("idx", "<u4")])
    out["c0"], out["c1"], out["idx"] = c0, c1, words
    return out.view(np.uint8).reshape(n, 8)


def _dxt5_alpha_palette(a0, a1):
    a0, a1 = a0.astype(np.int32), a1.astype(np.int32)
    pal = np.zeros(a0.shape + (8,), np.int32)
    pal[:, 0], pal[:, 1] = a0, a1
    eight = a0 > a1
    for k in range(2, 8):
        p8 = ((8 - k) * a0 + (k - 1) * a1) // 7
        p6 = ((6 - k) * a0 + (k - 1) * a1) // 5 if k <= 5 else (0 if k == 6 else 255)
        pal[:, k] = np.where(eight, p8, p6)
    return pal


def _encode_alpha3(blocks):
    a = np.round(blocks[..., 3].astype(np.float64) / 17).astype(np.uint64)
    words = (a << (4 * np.arange(16, dtype=np.uint64))).sum(axis=1).astype(np.uint64)
    return words.astype("<u8").view(np.uint8).reshape(-1, 8)


def _encode_alpha5(blocks):
    a = blocks[..., 3].astype(np.int32)
    a0, a1 = a.max(axis=1), a.min(axis=1)
    pal = _dxt5_alpha_palette(a0, a1)
    idx = np.argmin(np.abs(a[:, :, None] - pal[:, None, :]), axis=2).astype(np.uint64)
    words = (idx << (3 * np.arange(16, dtype=np.uint64))).sum(axis=1).astype(np.uint64)
    out = np.zeros((a.shape[0], 8), np.uint8)
    out[:, 0], out[:, 1] = a0, a1
    out[:, 2:] = words.astype("<u8").view(np.uint8).reshape(-1, 8)[:, :6]
    return out


def encode(rgba, fmt):
    """RGBA uint8 image (H, W, 4) -> the DXT level's bytes."""
    rgba = np.asarray(rgba, dtype=np.uint8)
    blocks, _, _ = _to_blocks(rgba)
    if fmt == "DXT1":
        return _encode_colors(blocks, dxt1=True).tobytes()
    colors = _encode_colors(blocks, dxt1=False)
    alpha = _encode_alpha3(blocks) if fmt == "DXT3" else _encode_alpha5(blocks)
    return np.concatenate([alpha, colors], axis=1).tobytes()


def level_size(width, height, fmt):
    return max(1, (width + 3) // 4) * max(1, (height + 3) // 4) * BLOCK_BYTES[fmt]


def decode(data, width, height, fmt):
    """The DXT level's bytes -> RGBA uint8 image (height, width, 4)."""
    bh, bw = max(1, (height + 3) // 4), max(1, (width + 3) // 4)
    size = bh * bw * BLOCK_BYTES[fmt]
    if len(data) < size:
        raise ValueError("%s level of %dx%d needs %d bytes, got %d" % (fmt, width, height, size, len(data)))
    raw = np.frombuffer(data[:size], np.uint8).reshape(bh * bw, BLOCK_BYTES[fmt])
    color = raw[:, -8:]
    c = color.copy().view(np.dtype([("c0", "<u2"), ("c1", "<u2"), ("idx", "<u4")])).reshape(-1)
    pal = _color_palette(c["c0"], c["c1"], four_always=(fmt != "DXT1"))
    idx = (c["idx"][:, None].astype(np.uint32) >> (2 * np.arange(16, dtype=np.uint32))) & 3
    out = np.take_along_axis(pal, idx[:, :, None].astype(np.int64), axis=1)
    if fmt == "DXT3":
        words = raw[:, :8].copy().view("<u8").reshape(-1)
        a = (words[:, None] >> (4 * np.arange(16, dtype=np.uint64))) & np.uint64(15)
        out[:, :, 3] = a.astype(np.int32) * 17
    elif fmt == "DXT5":
        apal = _dxt5_alpha_palette(raw[:, 0], raw[:, 1])
        bits = np.zeros((raw.shape[0], 8), np.uint8)
        bits[:, :6] = raw[:, 2:8]
        words = bits.view("<u8").reshape(-1)
        ai = (words[:, None] >> (3 * np.arange(16, dtype=np.uint64))) & np.uint64(7)
        out[:, :, 3] = np.take_along_axis(apal, ai.astype(np.int64), axis=1)
    return _from_blocks(out.astype(np.uint8), bh, bw, height, width)
