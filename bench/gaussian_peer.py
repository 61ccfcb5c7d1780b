#!/usr/bin/python3
"""Times Pillow's Gaussian blur (a three-pass box approximation) beside vdib_filters_bench's
exact blur on the same kind of 1920 x 1080 24-bit picture, rows interleaved, and prints the
ratios. Pillow is only a timing peer here: its pictures differ from the exact kernel's.

    taskset -c 3 bench/gaussian_peer.py build-bench/bin/vdib_filters_bench [rounds]

Needs Debian's python3-pil (tools/install-deps.sh); run it with /usr/bin/python3."""

import json
import random
import subprocess
import sys
import time

from PIL import Image, ImageFilter

WIDTH, HEIGHT = 1920, 1080
SIGMAS = (2, 10)


def picture():
    # The benchmark's picture: a gradient with a little noise.
    rng = random.Random(7)
    data = bytearray(WIDTH * HEIGHT * 3)
    for y in range(HEIGHT):
        row = y * WIDTH * 3
        for x in range(WIDTH * 3):
            data[row + x] = (x // 8 + y // 5 + rng.randrange(9)) & 0xFF
    return Image.frombytes("RGB", (WIDTH, HEIGHT), bytes(data))


def pillow_ms(image, sigma, repeats=9):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        image.filter(ImageFilter.GaussianBlur(sigma))
        best = min(best, time.perf_counter() - start)
    return best * 1000


def vdib_ms(binary):
    out = subprocess.run(
        [binary, "--benchmark_filter=GaussianBlur/sigma_tenths:(20|100)/",
         "--benchmark_format=json", "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout
    rows = {}
    for row in json.loads(out)["benchmarks"]:
        rows[row["name"]] = row["real_time"]
    return rows


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    image = picture()
    for round_ in range(1, rounds + 1):
        peer = {sigma: pillow_ms(image, sigma) for sigma in SIGMAS}
        ours = vdib_ms(binary)
        for sigma in SIGMAS:
            plain = ours[f"GaussianBlur/sigma_tenths:{sigma * 10}/lanes:0"]
            lanes = ours[f"GaussianBlur/sigma_tenths:{sigma * 10}/lanes:1"]
            print(f"round {round_} sigma {sigma}: Pillow {peer[sigma]:.1f} ms, "
                  f"plain {plain:.1f} ms, lanes {lanes:.1f} ms; "
                  f"lanes/Pillow speed {peer[sigma] / lanes:.2f}x, "
                  f"lanes/plain speed {plain / lanes:.2f}x")


if __name__ == "__main__":
    main()
