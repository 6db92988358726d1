#!/usr/bin/env python3
"""Writes the seed corpus of core_fuzz: hand-made inputs in the byte layout
that fuzz_case.cpp decodes, one file per case, named after what it holds.
Run it again after changing the layout: `./make_seed_corpus.py seed_corpus`."""
import os
import random
import struct
import sys

METHOD_BYTE = {m: 128 + (m - 128) % 14 for m in range(14)}
METHOD_BYTE[10], METHOD_BYTE[11] = 0, 1
SIZE_BYTE = {"natural": 0, "minimal": 4, "minimal - 1": 8, "natural + 1": 6}
BIT_COUNT_BYTE = {24: 0, 32: 1, 0: 6, 1: 7, 8: 8, 16: 9}


def count(v):
    if 1 <= v <= 32:
        return bytes([((v - 1) & 15) << 4 | (v - 1) >> 4])
    if 33 <= v < 289:
        return bytes([6, v - 33])
    if 0 <= v < 4096:
        return bytes([8, v & 255, v >> 8])
    if -7 <= v < 0:
        return bytes([(-v) << 4 | 12])
    return bytes([13]) + struct.pack("<i", v)


def case(in_w, in_h, out_w, out_h, flag, method, bits=24, *, flip=False, change=None,
         in_size="natural", out_size="natural", stride=0, timed=False, bpp=0, pixels=64, seed=0):
    """in_size/out_size: a key of SIZE_BYTE. stride: the out-stride
    selector byte. bpp: the pixel-size selector byte. change: (method,
    flag)."""
    mode = (1 if flip else 0) | (2 if change else 0) | (8 | 16 | 32 if timed else 0)
    b = bytes([mode, 0]) + count(in_w) + count(in_h) + count(out_w) + count(out_h)
    b += bytes([flag, METHOD_BYTE[method], BIT_COUNT_BYTE[bits], bpp, 0, stride])
    b += bytes([SIZE_BYTE[in_size], 0, 0, SIZE_BYTE[out_size], 0, 0])
    if change:
        b += bytes([METHOD_BYTE[change[0]], change[1]])
    if timed:
        b += struct.pack("<I", 1000) + bytes([5]) + struct.pack("<H", 7)
    b += bytes([2])  # the weight fraction: 1.0
    rng = random.Random(seed)
    return b + bytes(rng.randrange(256) for _ in range(pixels))


CASES = {
    "crop_21x13_to_17x9_rgb24": case(21, 13, 17, 9, 1, 10),
    "crop_17x9_to_21x13_rgb32_flipped": case(17, 9, 21, 13, 1, 9, 32, flip=True),
    "stretch_5x3_to_3x2_nearest": case(5, 3, 3, 2, 0, 10, seed=1),
    "stretch_3x3_to_4x4_bilinear_rgb32": case(3, 3, 4, 4, 0, 11, 32, seed=2),
    "stretch_3x3_to_4x4_bilinear_rgb24": case(3, 3, 4, 4, 0, 11, seed=3),
    "letterbox_40x30_to_33x17_bilinear_flipped": case(40, 30, 33, 17, 2, 11, 32, flip=True, seed=4),
    "fill_37x23_to_64x48_bilinear_rgb24": case(37, 23, 64, 48, 3, 11, seed=5),
    "half_80x12_to_40x6_bilinear_rgb32": case(80, 12, 40, 6, 0, 11, 32, seed=6),
    "half_80x12_to_40x6_nearest_rgb32": case(80, 12, 40, 6, 0, 10, 32, seed=7),
    "gather_200x50_to_130x40_bilinear_rgb24": case(200, 50, 130, 40, 0, 11, seed=8, pixels=200),
    "unproven_6x6_to_42x42_bilinear_rgb24": case(6, 6, 42, 42, 0, 11, seed=9),
    "identity_31x7_rgb24_flipped": case(31, 7, 31, 7, 2, 8, flip=True, seed=10),
    "gdi_coloroncolor_20x10_to_9x9": case(20, 10, 9, 9, 0, 8, timed=True),
    "gdi_halftone_20x10_to_9x9": case(20, 10, 9, 9, 2, 9),
    "gdip_bilinear_20x10_to_9x9": case(20, 10, 9, 9, 0, 3, 32),
    "unknown_method_12": case(20, 10, 9, 9, 0, 12),
    "letterbox_truncates_to_empty": case(2000, 10, 100, 100, 2, 10),
    "output_stride_padded": case(30, 20, 17, 11, 0, 11, stride=5 + 8 * 3),
    "output_buffer_one_short": case(30, 20, 17, 11, 0, 10, out_size="minimal - 1"),
    "input_buffer_one_short": case(30, 20, 17, 11, 0, 11, in_size="minimal - 1"),
    "switch_nearest_to_letterbox_bilinear": case(48, 32, 40, 40, 0, 10, 32, change=(11, 2), timed=True),
    "switch_gdi_to_crop": case(48, 32, 40, 40, 0, 8, change=(10, 1)),
    "sizes_at_int32_max": case(2147483647, 1, 1, 2147483647, 0, 10),
    "negative_sizes": case(-1, 5, 7, -3, 0, 11),
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seed_corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in CASES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
