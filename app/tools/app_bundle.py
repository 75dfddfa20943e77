#!/usr/bin/env python3
"""Makes the app's bundle directory in the build tree.

    app_bundle.py media FFMPEG OUT     makes the effect media below OUT (mv/..., musics/...) from synthetic sources
    app_bundle.py join RESOURCES OUT   links every entry of RESOURCES into OUT (entries OUT has already are kept)

The effect media, all 480 x 480:
  mv/light/1..3.mp4               light movies (laid on by addition)
  mv/word/1..2.mp4, 1-f.mp4       word movies; the first with its matte
  mv/mask/1..2.mp4, 1-f.mp4       mask movies; the first with its matte
  mv/filter/1..3.png              colour-filter pictures, half transparent
  mv/ending.rpx                   the ending: 30 raw frames, 4 bytes a pixel in the order R, G, B, A
  musics/1..9.mp3                 tones, one pitch each
"""
import os
import subprocess
import sys

SIZE = 480
SECONDS = 3
RATE = 30


def media(tool, out):
    """One ffmpeg run makes every movie, picture and tone (its start-up dominates the small outputs)."""
    inputs, outputs = [], []

    def make(source, filters, path, codec):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        index = len(inputs) // 4
        inputs.extend(["-f", "lavfi", "-i", source])
        label = "o%d" % index
        chain = "[%d:v]%s[%s]" % (index, filters, label) if filters else None
        outputs.append((chain, label if chain else "%d" % index, codec, path))

    video = ["-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", str(RATE), "-an"]
    clip = "s=%dx%d:r=%d:d=%d" % (SIZE, SIZE, RATE, SECONDS)
    mv = os.path.join(out, "mv")
    # Lights: moving test patterns, each of its own hue.
    for n, hue in ((1, 0), (2, 120), (3, 240)):
        make("testsrc2=" + clip, "hue=h=%d:s=1.5:b=-2" % hue,
             os.path.join(mv, "light", "%d.mp4" % n), video)
    # Words and masks: a coloured field; the mattes a white square on black.
    for kind in ("word", "mask"):
        for n, colour in ((1, "orange"), (2, "teal")):
            make("color=c=%s:%s" % (colour, clip), None, os.path.join(mv, kind, "%d.mp4" % n), video)
        make("color=c=black:" + clip,
             "drawbox=w='80+80*t':h='80+80*t':x='(iw-80-80*t)/2':y='(ih-80-80*t)/2':c=white:t=fill",
             os.path.join(mv, kind, "1-f.mp4"), video)
    # Filters: a tint at half alpha.
    for n, colour in ((1, "0xFF8040@0.5"), (2, "0x4080FF@0.5"), (3, "0x40FF80@0.5")):
        make("color=c=%s:s=%dx%d:d=1" % (colour, SIZE, SIZE), "format=rgba",
             os.path.join(mv, "filter", "%d.png" % n), ["-frames:v", "1", "-update", "1"])
    # Musics: tones of nine pitches.
    for n in range(1, 10):
        path = os.path.join(out, "musics", "%d.mp3" % n)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        index = len(inputs) // 4
        inputs.extend(["-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=44100:duration=8" % (220 + 110 * n)])
        outputs.append((None, "%d:a" % index, ["-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k"], path))

    command = [tool, "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + inputs
    graph = ";".join(chain for chain, _, _, _ in outputs if chain)
    command += ["-filter_complex", graph]
    for chain, label, codec, path in outputs:
        command += ["-map", "[%s]" % label if chain else label] + codec + [path]
    subprocess.run(command, check=True)
    # The ending: 30 frames of a ramp fading in from nearly transparent.
    with open(os.path.join(mv, "ending.rpx"), "wb") as f:
        for j in range(30):
            f.write(b"".join(bytes((x * 255 // SIZE, 8 * j, 90, 40 + 7 * j)) for x in range(SIZE)) * SIZE)


def join(resources, out):
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(resources)):
        link = os.path.join(out, name)
        if os.path.lexists(link):
            continue
        os.symlink(os.path.join(os.path.abspath(resources), name), link)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("media", "join"):
        sys.exit(__doc__)
    if sys.argv[1] == "media":
        media(sys.argv[2], sys.argv[3])
    else:
        join(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
