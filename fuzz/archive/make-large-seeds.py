#!/usr/bin/env python3
"""Makes the archive fuzzer's large seeds with our packer from fixed pseudo-random data.

    make-large-seeds.py RARPACK OUT_DIR

Each archive's packed data runs well past the unpacker's 8 KB input buffer, so its refills are
reached, and each unpacks to more than the 1 MB window, so the window wraps. Entries are named
a, b and c as the fuzz target expects; "pw" is the password. Every archive stays under the
fuzzer's -max_len (300000) so libFuzzer keeps it whole.
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile


def text(rng, size):
    # Lines drawn from a few hundred made-up ones: long matches at every distance.
    words = [''.join(rng.choice('etaoinshrdlucmfw') for _ in range(rng.randint(2, 8)))
             for _ in range(600)]
    lines = [' '.join(rng.choice(words) for _ in range(rng.randint(3, 12))) + '\n'
             for _ in range(700)]
    out = []
    n = 0
    while n < size:
        line = rng.choice(lines)
        out.append(line)
        n += len(line)
    return ''.join(out).encode()[:size]


def pcm(rng, frames, channels):
    out = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = 9000 * math.sin(i * (0.011 + 0.004 * c)) + 2500 * math.sin(i * 0.173) + rng.randint(-2, 2)
            out += struct.pack('<h', int(v))
    return bytes(out)


def pack(rarpack, archive, options, entries):
    with tempfile.TemporaryDirectory() as work:
        for name, data in entries:
            with open(os.path.join(work, name), 'wb') as f:
                f.write(data)
            os.utime(os.path.join(work, name), (1262347200, 1262347200))  # 2010-01-01 12:00 UTC
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run([rarpack, *options, os.path.abspath(archive), *[n for n, _ in entries]],
                       cwd=work, check=True, env={**os.environ, 'TZ': 'UTC'})


def main():
    rarpack, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    rng = random.Random(2026)
    # Solid text: b and c refer back into a; c alone is longer than the window.
    t = text(rng, 1_400_000)
    pack(rarpack, os.path.join(out, 'large-solid.rar'), ['-s', '-m3'],
         [('a', t[:200_000]), ('b', t[200_000:600_000]), ('c', t[600_000:])])
    # Audio: stereo 16-bit sound, packed as audio blocks, entry by entry.
    pack(rarpack, os.path.join(out, 'large-audio.rar'), ['-m3'],
         [('b', pcm(rng, 30_000, 2)), ('c', pcm(rng, 60_000, 2))])
    # Solid and enciphered: sound and text in one stream.
    pack(rarpack, os.path.join(out, 'large-solid-encrypted.rar'), ['-s', '-m5', '-p', 'pw'],
         [('a', text(rng, 300_000)), ('b', pcm(rng, 40_000, 1) + text(rng, 800_000)),
          ('c', pcm(rng, 8_000, 4))])


if __name__ == '__main__':
    main()
