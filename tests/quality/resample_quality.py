#!/usr/bin/python3
"""Quality of the resampling filters (methods 12 to 14) on real photographs.

Runs the core's own rows (through the resample_frame command) and checks
each frame two ways:
  - fixed point: every byte within 1 of a double-precision evaluation of
    the same filter with no intermediate rounding (written here, apart
    from the core);
  - against Pillow's resize (BILINEAR, BOX, LANCZOS, with box= for the
    source rectangle): PSNR of at least 45 dB.
Prints one table of the figures; writes a JUnit-style report.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

import numpy as np
from PIL import Image
from skimage import data

PSNR_FLOOR = 45.0
SUPERSAMPLE = 8
METHODS = [  # code, name, kernel radius, Pillow filter
    (12, "linear", 1.0, Image.BILINEAR),
    (13, "area", 0.5, Image.BOX),
    (14, "lanczos", 3.0, Image.LANCZOS),
]
STRETCH, LETTERBOX, FILL = 0, 2, 3


def kernel_at(name, t):
    if name == "linear":
        t = abs(t)
        return 1.0 - t if t < 1.0 else 0.0
    if name == "area":
        return 1.0 if -0.5 < t <= 0.5 else 0.0

    def sinc(v):
        return 1.0 if v == 0.0 else math.sin(math.pi * v) / (math.pi * v)

    return sinc(t) * sinc(t / 3.0) if -3.0 < t < 3.0 else 0.0


def weights(name, radius, offset, length, dst, frame):
    """The filter's normalised double weights: per destination index, the
    source indices of its taps and their weights, as dst x taps arrays."""
    s = length / dst
    f = max(s, 1.0)
    rows = []
    for j in range(dst):
        c = offset + (j + 0.5) * s
        if name == "area" and s > 1.0:
            left, right = offset + j * s, offset + (j + 1) * s
            xs = range(max(0, math.floor(left)), min(frame, math.ceil(right)))
            w = [max(0.0, min(x + 1.0, right) - max(float(x), left)) for x in xs]
        else:
            xs = range(max(0, math.floor(c - radius * f + 0.5)),
                       min(frame, math.floor(c + radius * f + 0.5)))
            w = [kernel_at(name, (x + 0.5 - c) / f) for x in xs]
        total = sum(w)
        rows.append((list(xs), [v / total for v in w]))
    taps = max(len(xs) for xs, _ in rows)
    index = np.zeros((dst, taps), dtype=np.int64)
    weight = np.zeros((dst, taps))
    for j, (xs, w) in enumerate(rows):
        index[j, :len(xs)] = xs
        weight[j, :len(w)] = w
    return index, weight


def evaluate(picture, rows, columns):
    """The separable filter in doubles, no rounding, clamped only at the end."""
    ri, rw = rows
    ci, cw = columns
    p = picture.astype(np.float64)
    down = np.einsum("jt,jtxc->jxc", rw, p[ri])
    out = np.einsum("it,jitc->jic", cw, down[:, ci])
    return np.clip(out, 0.0, 255.0)


def cases(width, height):
    def scaled(k):
        return max(1, round(width / k)), max(1, round(height / k))

    return [
        ("down 2", *scaled(2), STRETCH),
        ("down 3", *scaled(3), STRETCH),
        ("down 7.3", *scaled(7.3), STRETCH),
        ("up 1.5", *scaled(1 / 1.5), STRETCH),
        ("up 4", *scaled(1 / 4), STRETCH),
        ("letterbox", 320, 200, LETTERBOX),
        ("fill", 320, 200, FILL),
    ]


def run_core(command, method, picture, out_w, out_h, flag, workdir):
    height, width, bpp = picture.shape
    src = os.path.join(workdir, "in.raw")
    dst = os.path.join(workdir, "out.raw")
    picture.astype(np.uint8).tofile(src)
    done = subprocess.run(
        [command, str(method), str(bpp), str(width), str(height), str(out_w), str(out_h),
         str(flag), src, dst],
        capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"resample_frame failed: {done.stderr.strip()}")
    plan = [int(v) for v in done.stdout.split()[1:9]]
    frame = np.fromfile(dst, dtype=np.uint8).reshape(out_h, out_w, bpp)
    return plan, frame, done.stdout.split()[-1]


def whole(src, dst):
    """True when the axis is enlarged or shrunk by a whole factor."""
    return src <= dst or src % dst == 0


def pillow(picture, pil_filter, rect, size, k):
    """Pillow's resize of the source rectangle, channel by channel (Pillow
    has no mode of four independent bytes), over the picture enlarged k
    times by repetition when k > 1."""
    sx, sy, sw, sh = rect
    if k > 1:
        picture = np.repeat(np.repeat(picture, k, axis=0), k, axis=1)
    box = (sx * k, sy * k, (sx + sw) * k, (sy + sh) * k)
    return np.dstack([np.asarray(Image.fromarray(np.ascontiguousarray(picture[:, :, c])).resize(
        size, resample=pil_filter, box=box)) for c in range(picture.shape[2])])


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return math.inf if mse == 0 else 10.0 * math.log10(255.0 ** 2 / mse)


def pictures():
    rgb = {"astronaut": data.astronaut(), "coffee": data.coffee(), "chelsea": data.chelsea()}
    for name, picture in rgb.items():
        yield name, np.ascontiguousarray(picture[:, :, :3])
    # The fourth byte of RGB32 is a channel too: one four-channel picture.
    a = data.astronaut()[:, :, :3]
    fourth = data.camera()[: a.shape[0], : a.shape[1]]
    yield "astronaut+4", np.ascontiguousarray(np.dstack([a, fourth]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--command", required=True)
    parser.add_argument("--report")
    args = parser.parse_args()

    results = []  # (name, failure message or None)
    rows = []
    level = "?"
    with tempfile.TemporaryDirectory() as workdir:
        for image_name, picture in pictures():
            height, width, bpp = picture.shape
            for code, name, radius, pil_filter in METHODS:
                for case, out_w, out_h, flag in cases(width, height):
                    label = f"{name} {image_name} {case}"
                    try:
                        plan, frame, level = run_core(args.command, code, picture, out_w, out_h,
                                                      flag, workdir)
                    except RuntimeError as e:
                        results.append((label, str(e)))
                        continue
                    sx, sy, sw, sh, dx, dy, dw, dh = plan
                    ours = frame[dy:dy + dh, dx:dx + dw]
                    # Pillow, channel by channel (it has no four-channel BOX of
                    # independent bytes), over the same source rectangle.
                    pil = pillow(picture, pil_filter, (sx, sy, sw, sh), (dw, dh), 1)
                    quality = psnr(ours, pil)
                    reference = "Pillow"
                    direct = None
                    if name == "area" and (not whole(sw, dw) or not whole(sh, dh)):
                        # Pillow's BOX takes whole pixels (those whose centres
                        # fall in the interval), not the area each one covers:
                        # over a picture enlarged SUPERSAMPLE times, its box is
                        # the area mean to 1/SUPERSAMPLE of a pixel.
                        direct = quality
                        quality = psnr(ours, pillow(picture, pil_filter, (sx, sy, sw, sh),
                                                    (dw, dh), SUPERSAMPLE))
                        reference = f"Pillow {SUPERSAMPLE}x"
                    exact = evaluate(picture, weights(name, radius, sy, sh, dh, height),
                                     weights(name, radius, sx, sw, dw, width))
                    worst = float(np.max(np.abs(ours.astype(np.float64) - exact)))
                    rows.append((name, image_name, case, f"{width}x{height}->{dw}x{dh}",
                                 reference, quality, direct, worst))
                    problems = []
                    if quality < PSNR_FLOOR:
                        problems.append(f"PSNR {quality:.2f} dB against Pillow, below {PSNR_FLOOR}")
                    if worst > 1.0:
                        problems.append(f"a byte {worst:.3f} away from the double evaluation")
                    results.append((label, "; ".join(problems) or None))

    print(f"resampling quality (rows: {level}); PSNR against Pillow, "
          f"largest distance from the double evaluation")
    print(f"{'method':<8} {'picture':<12} {'case':<10} {'size':<20} {'reference':<10} "
          f"{'PSNR dB':>8} {'max |d|':>8}  {'(Pillow BOX as is)'}")
    for name, image_name, case, size, reference, quality, direct, worst in rows:
        q = "inf" if math.isinf(quality) else f"{quality:.2f}"
        d = "" if direct is None else f"  ({direct:.2f})"
        print(f"{name:<8} {image_name:<12} {case:<10} {size:<20} {reference:<10} "
              f"{q:>8} {worst:>8.3f}{d}")
    failures = [(n, m) for n, m in results if m]
    for n, m in failures:
        print(f"FAIL {n}: {m}")
    print(f"{len(results) - len(failures)} passed, {len(failures)} failed")

    if args.report:
        with open(args.report, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
            f.write(f'<testsuites tests="{len(results)}" failures="{len(failures)}">\n')
            f.write(f'  <testsuite name="ResampleQuality" tests="{len(results)}" '
                    f'failures="{len(failures)}">\n')
            for n, m in results:
                if m:
                    f.write(f'    <testcase name="{escape(n)}" classname="ResampleQuality">\n'
                            f'      <failure message="{escape(m, {chr(34): "&quot;"})}"/>\n'
                            f'    </testcase>\n')
                else:
                    f.write(f'    <testcase name="{escape(n)}" classname="ResampleQuality"/>\n')
            f.write("  </testsuite>\n</testsuites>\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
