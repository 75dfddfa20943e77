#!/usr/bin/env python3
"""Makes the demo fixture's sample media with the ffmpeg tool, from synthetic sources (nothing is downloaded):

- every video the seed names ("${MEDIA}/v/<name>.mp4"): a short moving scene of its own (gradients, fractals,
  cellular automata...) without words, and its cover ("videoPic") a frame of it (the app shows the title beside a
  cover or a playing clip, so neither carries it);
- every user picture ("${MEDIA}/a/<name>.jpg"): the user's initial on a colour of its own;
- the campaign pictures ("${MEDIA}/c/..."): each theme's picture with its name, the current campaign's banner
  (200 pixels high) and its page picture, whose button sits where the page's hot area is;
- one music track.

    demo_media.py <ffmpeg> <seed file> <output folder>

The names and the pictures' words come from the seed, the font from the repository's pinned faces. The same seed gives
the same files: every random source has a fixed seed and the encoders run bit-exact on one thread.
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS_LIST = os.path.join(HERE, "..", "..", "platform", "ui", "fonts", "fonts.list")
MEDIA = "${MEDIA}/"

CLIP_SIZE = 320
CLIP_RATE = 15
CLIP_FRAMES = 30
COVER_FRAME = 15
AVATAR_SIZE = 160

# Moving scenes, one per video in the seed's order (a seed with more videos goes round again, hue turned). Cell
# worlds run at a quarter of the size and are blown up, so their cells can be seen.
SCENES = [
    "gradients=s={s}:r={r}:c0=0xff9a3c:c1=0x1b2a6b:c2=0xffd26b:n=3:type=linear:speed=0.04:seed=11",
    "smptehdbars=s={s}:r={r},hue=h=t*120",
    "life=s={q}:r={r}:seed=3:ratio=0.2:mold=12:life_color=0xb8ff6a:death_color=0x0c2410:mold_color=0x2f6a1a,{up}",
    "mandelbrot=s={s}:r={r}:start_scale=2.5:end_scale=0.4:end_pts=30:maxiter=200",
    "gradients=s={s}:r={r}:c0=0x2a64c8:c1=0xf29ab2:c2=0x0e1e4a:n=3:type=radial:speed=0.05:seed=5",
    "colorspectrum=s={s}:r={r}:type=all,scroll=h=0.02",
    "cellauto=s={q}:r={r}:rule=110:seed=7:ratio=0.5,lutrgb=r=val*0.3:g=val*0.8:b=val,{up}",
    "sierpinski=s={s}:r={r}:seed=9:jump=40:type=carpet",
    "life=s={q}:r={r}:seed=21:ratio=0.35:mold=25:life_color=0xff6ad5:death_color=0x18301a:mold_color=0x3c8a3c,{up}",
    "cellauto=s={q}:r={r}:rule=30:seed=13:ratio=0.1,lutrgb=r=val*0.5:g=val*0.7:b=val,{up}",
    "gradients=s={s}:r={r}:c0=0xffffff:c1=0x7ab8e8:c2=0xdfefff:c3=0x3a6ea8:n=4:type=circular:speed=0.03:seed=17",
    "mandelbrot=s={s}:r={r}:start_x=-0.75:start_y=0.1:start_scale=1.2:end_scale=0.15:end_pts=30:maxiter=150:"
    "outer=iteration_count:inner=period",
    "gradients=s={s}:r={r}:c0=0xe83a3a:c1=0xf2d23a:c2=0x3ab8e8:c3=0x3ae86a:n=4:type=spiral:speed=0.06:seed=23",
    "sierpinski=s={s}:r={r}:seed=29:jump=70:type=triangle,lutrgb=r=val:g=val*0.6:b=val*0.2",
    "cellauto=s={q}:r={r}:rule=90:pattern=1:scroll=1,negate,lutrgb=r=val*0.9:g=val*0.85:b=val*0.7,{up}",
    "colorchart=r={r}:patch_size=54x54,scale=s={s},scroll=h=0.01",
]

# Picture colours, far enough apart to tell the users by them.
COLOURS = ["0x3a7bd5", "0xd53a7b", "0x3aa55a", "0xe0a030", "0x8a4fd0", "0x1fa7a0", "0xd0623a", "0x5a6e8a",
           "0xb83ab0", "0x7aa52a", "0x2a4fa5", "0xa5852a"]


def pinned_font():
    """The bold face of the pinned list (else its first face)."""
    faces = []
    with open(FONTS_LIST) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3 and not line.startswith("#") and fields[1] == "0":
                faces.append(fields[2])
    for face in faces:
        if face.endswith("NotoSans-Bold.ttf"):
            return face
    if not faces:
        sys.exit("demo_media.py: no font face in %s" % FONTS_LIST)
    return faces[0]


def media_name(url, folder, extension):
    """The file name below the folder of a seed URL such as "${MEDIA}/v/clip1.mp4", or None."""
    if not isinstance(url, str) or not url.startswith(MEDIA + folder + "/") or not url.endswith(extension):
        return None
    name = url[len(MEDIA) + len(folder) + 1:-len(extension)]
    return name if re.fullmatch(r"[A-Za-z0-9_-]+", name) else None


def walk(value):
    if isinstance(value, dict):
        yield value
        for item in value.values():
            yield from walk(item)
    elif isinstance(value, list):
        for item in value:
            yield from walk(item)


def read_seed(path):
    """The videos (name, cover name), users (name, nick name) and campaign pictures the seed names."""
    with open(path) as f:
        text = f.read()
    seed = json.loads(text)
    videos, users, themes, campaign = {}, {}, {}, None
    for d in walk(seed):
        video = media_name(d.get("url"), "v", ".mp4")
        if video and "videoId" in d:
            cover = media_name(d.get("videoPic"), "v", ".jpg") or video
            videos.setdefault(video, cover)
        avatar = media_name(d.get("pic"), "a", ".jpg")
        if avatar and "userId" in d and (d.get("petName") or avatar not in users):
            users[avatar] = d.get("petName") or users.get(avatar) or ""
        theme = media_name(d.get("url"), "c", ".jpg")
        if theme and "themeId" in d:
            themes.setdefault(theme, d.get("themeName") or "")
        if "activityInfo" in d and isinstance(d["activityInfo"], dict):
            info = d["activityInfo"]
            campaign = (media_name(info.get("pic"), "c", ".jpg"), media_name(info.get("url"), "c", ".jpg"),
                        info.get("content") or "")
    # Any other picture the seed names (a praiser's, a sender's) still gets a file.
    for name in re.findall(r"\$\{MEDIA\}/a/([A-Za-z0-9_-]+)\.jpg", text):
        users.setdefault(name, "")
    return sorted(videos.items(), key=lambda item: natural(item[0])), sorted(users.items()), sorted(themes.items()), \
        campaign


def natural(name):
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


def wrap(text, width, lines):
    """The text broken into at most `lines` lines of about `width` characters, the last one cut with an ellipsis."""
    words, out, line = text.split(), [], ""
    for word in words:
        if line and len(line) + 1 + len(word) > width:
            out.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    if line:
        out.append(line)
    if len(out) > lines:
        out = out[:lines]
        out[-1] = out[-1][:width - 1].rstrip() + "\u2026"
    return "\n".join(out)


class Job:
    """One ffmpeg run; the text files drawtext reads are written into a scratch folder."""

    def __init__(self, ffmpeg, font, scratch):
        self.ffmpeg, self.font, self.scratch = ffmpeg, font, scratch

    def text_file(self, key, text):
        path = os.path.join(self.scratch, key + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def drawtext(self, key, text, size, x, y, colour="white", box=None):
        extra = ":box=1:boxcolor=%s:boxborderw=%d" % box if box else ""
        return ("drawtext=fontfile=%s:textfile=%s:expansion=none:fontsize=%d:fontcolor=%s:line_spacing=4:"
                "x=%s:y=%s%s" % (self.font, self.text_file(key, text), size, colour, x, y, extra))

    def run(self, args):
        subprocess.run([self.ffmpeg, "-y", "-loglevel", "error", "-nostdin", "-threads", "1",
                        "-filter_threads", "1"] + args, check=True)


def stills(job, pictures):
    """Pictures, each a lavfi source, a filter chain and a path, in one run (written bit-exact)."""
    inputs, chains, outputs = [], [], []
    for n, (source, graph, path) in enumerate(pictures):
        inputs += ["-f", "lavfi", "-i", source]
        chains.append("[%d:v]%s[p%d]" % (n, graph, n))
        outputs += ["-map", "[p%d]" % n, "-frames:v", "1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
                    "-q:v", "3", path]
    if pictures:
        job.run(inputs + ["-filter_complex", ";".join(chains)] + outputs)


def make_clips(job, clips, out):
    """Clips, each (index, name, cover name), in one run: every clip a scene, and its cover a frame of it."""
    chains, outputs = [], []
    quarter = CLIP_SIZE // 4
    for index, name, cover in clips:
        scene = SCENES[index % len(SCENES)].format(s="%dx%d" % (CLIP_SIZE, CLIP_SIZE), r=CLIP_RATE,
                                                   q="%dx%d" % (quarter, quarter),
                                                   up="scale=%d:%d:flags=neighbor" % (CLIP_SIZE, CLIP_SIZE))
        turn = index // len(SCENES)
        if turn:
            scene += ",hue=h=%d" % (turn * 75 % 360)
        # No words in the picture: the rows, tiles and players that show a clip or its cover caption it with the
        # title themselves.
        chains.append("%s,trim=end_frame=%d,format=yuv420p,split[clip%d][frame%d];"
                      "[frame%d]trim=start_frame=%d:end_frame=%d[cover%d]"
                      % (scene, CLIP_FRAMES, index, index, index, COVER_FRAME, COVER_FRAME + 1, index))
        outputs += ["-map", "[clip%d]" % index, "-c:v", "libx264", "-preset", "ultrafast", "-g", "15",
                    "-x264-params", "threads=1", "-pix_fmt", "yuv420p", "-an", "-fflags", "+bitexact",
                    "-flags:v", "+bitexact", "-map_metadata", "-1", os.path.join(out, "v", name + ".mp4")]
        outputs += ["-map", "[cover%d]" % index, "-frames:v", "1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
                    "-q:v", "3", os.path.join(out, "v", cover + ".jpg")]
    if clips:
        job.run(["-filter_complex", ";".join(chains)] + outputs)


def avatar(job, index, name, nick, out):
    colour = COLOURS[index % len(COLOURS)]
    initial = (nick.strip()[:1] or name[-1:]).upper()
    size = AVATAR_SIZE
    graph = job.drawtext(name, initial, size // 2, "(w-text_w)/2", "(h-text_h)/2-%d" % (size // 20))
    return "color=c=%s:s=%dx%d:d=1" % (colour, size, size), graph, os.path.join(out, "a", name + ".jpg")


def theme_picture(job, index, name, theme_name, out):
    colours = [("0x1f6f8f", "0xf2b84a"), ("0x8f3f2f", "0x4ab8f2"), ("0x3f8f4f", "0xe84a8a")][index % 3]
    source = "gradients=s=640x300:c0=%s:c1=%s:type=linear:seed=%d:d=1" % (colours[0], colours[1], 31 + index)
    graph = job.drawtext(name, wrap(theme_name or name, 22, 2), 46, "(w-text_w)/2", "(h-text_h)/2",
                         box=("black@0.35", 18))
    return source, graph, os.path.join(out, "c", name + ".jpg")


def banner(job, name, content, out):
    source = "gradients=s=640x200:c0=0x6f2f8f:c1=0xf28a3a:type=linear:seed=41:d=1"
    graph = (job.drawtext(name + "-title", wrap(content, 26, 1), 40, 40, 48) + "," +
             job.drawtext(name + "-more", "Join in and share your clip \u203a", 28, 40, 120, colour="0xffe9c2"))
    return source, graph, os.path.join(out, "c", name + ".jpg")


def campaign_page(job, name, content, out):
    # The page shows the picture at half its size; its hot area, (80, 280, 160, 60) there, is the button here.
    source = "gradients=s=640x1000:c0=0x24123a:c1=0x6f2f8f:c2=0xf28a3a:n=3:type=linear:seed=43:d=1"
    graph = ",".join([
        job.drawtext(name + "-title", wrap(content, 20, 2), 52, "(w-text_w)/2", 120),
        job.drawtext(name + "-text", "Film a clip of your summer,\npublish it and win the week's prize.", 30,
                     "(w-text_w)/2", 300, colour="0xf3e6ff"),
        "drawbox=x=160:y=560:w=320:h=120:color=0xffd24a:t=fill",
        job.drawtext(name + "-button", "Join now", 44, "(w-text_w)/2", 596, colour="0x24123a"),
    ])
    return source, graph, os.path.join(out, "c", name + ".jpg")


def make_music(job, out):
    job.run(["-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=6", "-c:a", "aac", "-b:a", "48k",
             "-fflags", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1",
             os.path.join(out, "m", "calm.m4a")])


def make_avatars(job, users, out):
    stills(job, [avatar(job, index, name, nick, out) for index, (name, nick) in enumerate(users)])


def make_campaign_pictures(job, themes, campaign, out):
    pictures = [theme_picture(job, index, name, theme_name, out) for index, (name, theme_name) in enumerate(themes)]
    if campaign:
        banner_name, page_name, content = campaign
        if banner_name:
            pictures.append(banner(job, banner_name, content, out))
        if page_name:
            pictures.append(campaign_page(job, page_name, content, out))
    stills(job, pictures)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    ffmpeg, seed_path, out = sys.argv[1:]
    # The folders hold what this seed names and nothing else.
    for folder in ("v", "a", "m", "c"):
        shutil.rmtree(os.path.join(out, folder), ignore_errors=True)
        os.makedirs(os.path.join(out, folder))
    videos, users, themes, campaign = read_seed(seed_path)
    font = pinned_font()
    with tempfile.TemporaryDirectory() as scratch:
        # A run of the tool costs more than a picture: the clips go in a few runs side by side.
        workers = max(1, min(4, os.cpu_count() or 1))
        clips = [(index, name, cover) for index, (name, cover) in enumerate(videos)]
        tasks = [(make_avatars, users), (make_campaign_pictures, themes, campaign), (make_music,)]
        tasks += [(make_clips, clips[n::workers]) for n in range(workers)]
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            futures = []
            for n, (task, *args) in enumerate(tasks):
                job_scratch = os.path.join(scratch, str(n))
                os.makedirs(job_scratch)
                futures.append(pool.submit(task, Job(ffmpeg, font, job_scratch), *args, out))
            for future in futures:
                future.result()


if __name__ == "__main__":
    main()
