#!/usr/bin/env python3
"""Makes the demo fixture's sample media with the ffmpeg tool: short clips and their cover pictures, the avatars
and one music track, from synthetic sources (nothing is downloaded).

    demo_media.py <ffmpeg> <output folder>
"""
import os
import subprocess
import sys

CLIPS = [("clip1", "testsrc2"), ("clip2", "smptebars"), ("clip3", "rgbtestsrc")] + [
    ("clip%d" % n, ("testsrc2", "smptebars", "rgbtestsrc")[n % 3]) for n in range(4, 17)]
AVATARS = [("avatar21", "0x3a7bd5"), ("avatar22", "0xd53a7b"), ("avatar23", "0x7bd53a"), ("avatar7", "0xe0a030")] + [
    ("avatar%d" % n, "0x%02x%02x%02x" % (40 + n * 7, 200 - n * 5, 90 + n * 4)) for n in range(24, 31)]
PICTURES = [("theme301", "640x300", "0x2f6f8f"), ("theme302", "640x300", "0x8f4f2f"), ("banner", "640x200", "0x6f2f8f"),
            ("campaign", "640x1000", "0x2f8f4f")]


def main():
    ffmpeg, out = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(out, "v"), exist_ok=True)
    os.makedirs(os.path.join(out, "a"), exist_ok=True)
    os.makedirs(os.path.join(out, "m"), exist_ok=True)
    os.makedirs(os.path.join(out, "c"), exist_ok=True)
    args = [ffmpeg, "-y", "-loglevel", "error"]
    outputs = []
    n = 0
    for name, source in CLIPS:
        args += ["-f", "lavfi", "-i", "%s=size=240x240:rate=15:duration=2" % source]
        outputs += ["-map", "%d:v" % n, "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", "15",
                    "-an", os.path.join(out, "v", name + ".mp4")]
        outputs += ["-map", "%d:v" % n, "-frames:v", "1", os.path.join(out, "v", name + ".jpg")]
        n += 1
    for name, color in AVATARS:
        args += ["-f", "lavfi", "-i", "color=c=%s:size=96x96:duration=1" % color]
        outputs += ["-map", "%d:v" % n, "-frames:v", "1", os.path.join(out, "a", name + ".jpg")]
        n += 1
    for name, size, color in PICTURES:
        args += ["-f", "lavfi", "-i", "color=c=%s:size=%s:duration=1" % (color, size)]
        outputs += ["-map", "%d:v" % n, "-frames:v", "1", os.path.join(out, "c", name + ".jpg")]
        n += 1
    args += ["-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=6"]
    outputs += ["-map", "%d:a" % n, "-c:a", "aac", "-b:a", "48k", os.path.join(out, "m", "calm.m4a")]
    subprocess.run(args + outputs, check=True)


if __name__ == "__main__":
    main()
