#!/usr/bin/env python3
"""Makes the app's bundle directory in the build tree.

    app_bundle.py media FFMPEG OUT     makes the effect media below OUT (mv/..., musics/...) from synthetic sources
    app_bundle.py join RESOURCES OUT   links every entry of RESOURCES into OUT (entries OUT has already are kept)

The effect media, all 480 x 480. The light, word and mask movies are 3 s long and loop seamlessly (whatever moves
in them is back where it started after 3 s), and show their effect from their first frame on: the effects screen
loops them over a recording of any length, and a render's first frame, shown at once, shows the effect.
  mv/light/1..7.mp4               light movies (laid on by addition)
  mv/word/1..7.mp4, 1,4,6-f.mp4   word movies; the first, fourth and sixth with their mattes
  mv/mask/1..5.mp4, 1,3,5-f.mp4   mask movies (checks, curves, stripes, blinds, confetti); the first, third and
                                 fifth with their mattes
  mv/filter/1..8.png              colour-filter pictures (grades), at most half opaque
  mv/ending.rpx                   the ending: 30 raw frames, 4 bytes a pixel in the order R, G, B, A
  musics/1..9.mp3                 tones, one pitch each
"""
import os
import shutil
import subprocess
import sys
import tempfile

SIZE = 480
SECONDS = 3
RATE = 30
HERE = os.path.dirname(os.path.abspath(__file__))
FONTS_LIST = os.path.join(HERE, "..", "..", "platform", "ui", "fonts", "fonts.list")

SUN_X, SUN_Y = "(410+20*cos(2*PI*T/3))", "(55-15*cos(2*PI*T/3))"  # the sun of light 6

# Lights, laid on by addition: soft glows of their own hue drifting over black, so they brighten the movie where
# they pass and leave it as it is elsewhere. Each glow: strength, radius, centre x and y (expressions of T).
LIGHTS = {
    1: ((255, 160, 70), [(0.55, 150, "225-165*cos(2*PI*T/3)", "120+50*sin(2*PI*T/3)"),
                         (0.4, 70, "300+120*cos(2*PI*T/3)", "360-60*sin(2*PI*T/3)")]),
    2: ((150, 130, 255), [(0.6, 170, "240+170*cos(2*PI*T/3)", "200+110*sin(2*PI*T/3)"),
                          (0.5, 28, "210-90*cos(2*PI*T/3)", "140+40*sin(4*PI*T/3)"),
                          (0.5, 22, "305+75*cos(2*PI*T/3)", "300+30*cos(4*PI*T/3)"),
                          (0.45, 18, "250+40*sin(2*PI*T/3)", "330+90*cos(2*PI*T/3)")]),
    3: ((255, 90, 160), [(0.6, 190, "420+60*cos(2*PI*T/3)", "70-30*cos(2*PI*T/3)"),
                         (0.5, 110, "110-50*cos(2*PI*T/3)", "380+40*cos(2*PI*T/3)")]),
    # Two spotlights sweeping across each other and back, over a soft wash.
    4: ((255, 225, 60), [(0.7, 85, "240-200*cos(2*PI*T/3)", "130+25*sin(2*PI*T/3)"),
                         (0.7, 85, "240+200*cos(2*PI*T/3)", "350-25*sin(2*PI*T/3)"),
                         (0.3, 190, "240", "240")]),
    # An old film's light leak: a glow at the left edge that jumps brighter now and then, one at the top right
    # flickering.
    5: ((255, 245, 150), [("0.85+0.1*gt(sin(8*PI*T/3),0.6)", 170, "-10", "240+60*sin(2*PI*T/3)"),
                          ("0.55+0.2*sin(16*PI*T/3+1)", 80, "400", "110-30*cos(2*PI*T/3)")]),
    # The sun in the top right corner and flare discs on the line from it through the middle.
    6: ((235, 255, 120), [(0.85, 150, SUN_X, SUN_Y)]
        + [(strength, radius, "240+%g*(240-%s)" % (k, SUN_X), "240+%g*(240-%s)" % (k, SUN_Y))
           for strength, radius, k in ((0.35, 34, 0.35), (0.3, 55, 0.75), (0.45, 20, 1.05))]),
    # Glints twinkling one after another over a faint haze.
    7: ((190, 255, 80), [(0.3, 170, "200", "260")]
        + [("0.95*pow(max(0,sin(2*PI*T/3+%g)),4)" % (0.9 * n), 20, str(x), str(y))
           for n, (x, y) in enumerate(((70, 90), (180, 60), (330, 110), (420, 210), (110, 250), (260, 330),
                                       (400, 380), (60, 410), (200, 440), (330, 250)))]),
}

# Filters: colour grades laid over the movie by the cover blend, at most half opaque so the movie shows through
# (straight alpha in the file; the platform premultiplies pictures as it reads them). Each: the tint where the grade
# starts and where it ends, R, G, B, A, and how far along the grade a pixel lies (an expression of X, Y, W and H from
# 0 to 1). One for every filter the effects screen lists after "Original".
DOWN = "Y/H"                                                    # top to bottom
FROM_SUN = "min(1,hypot(X-0.85*W,Y-0.1*H)/(1.1*W))"             # out from a sun at the top right
TO_EDGES = "min(1,hypot(X-W/2,Y-H/2)/(0.72*W))"                 # out from the middle to the corners
TO_BARS = "pow(abs(2*Y/H-1),2)"                                 # out from the middle row to the top and the bottom
FILTERS = {
    1: ((255, 205, 130, 0.34), (255, 160, 100, 0.22), DOWN),      # glow: warm light from above
    2: ((150, 210, 110, 0.30), (30, 120, 70, 0.42), DOWN),       # forest: green, deeper below
    3: ((255, 170, 205, 0.38), (205, 185, 255, 0.30), DOWN),     # sweet: pink to lavender
    4: ((70, 120, 235, 0.40), (25, 55, 150, 0.46), DOWN),        # blues: a deep blue, darker below
    5: ((255, 230, 80, 0.46), (255, 175, 30, 0.26), FROM_SUN),   # sunny: golden light from the sun's corner
    6: ((90, 65, 35, 0.32), (6, 8, 14, 0.50), TO_EDGES),         # cinema: dimmed and warm, dark corners
    7: ((170, 225, 175, 0.36), (60, 160, 120, 0.42), TO_BARS),   # jade: pale celadon, deeper at the top and bottom
    8: ((200, 235, 255, 0.42), (130, 195, 255, 0.36), DOWN),     # cool: icy light blue
}


def pinned_faces():
    """The regular and the bold face of the pinned font list (the Latin faces)."""
    faces = {}
    with open(FONTS_LIST) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3 and not line.startswith("#"):
                faces[os.path.basename(fields[2])] = fields[2]
    try:
        return faces["NotoSans-Regular.ttf"], faces["NotoSans-Bold.ttf"]
    except KeyError:
        sys.exit("app_bundle.py: no Noto Sans face in %s" % FONTS_LIST)


def glow(strength, radius, x, y):
    """A round glow; its strength a number or an expression of T."""
    strength = "(%s)" % strength if isinstance(strength, str) else "%g" % strength
    return "%s*exp(-(pow(X-(%s),2)+pow(Y-(%s),2))/%d)" % (strength, x, y, 2 * radius * radius)


def tinted(spots, colour):
    """A grey picture of the spots' light (clipped at white), tinted by the colour."""
    light = "+".join(glow(*spot) for spot in spots)
    r, g, b = (c / 255.0 for c in colour)
    return ("format=gray,geq=lum='255*min(1,%s)',format=gbrp,colorchannelmixer=rr=%.3f:gg=%.3f:bb=%.3f"
            % (light, r, g, b))


def media(tool, out):
    """One ffmpeg run makes every movie, picture and tone (its start-up dominates the small outputs)."""
    inputs, outputs = [], []
    regular, bold = pinned_faces()
    scratch = tempfile.mkdtemp(prefix="app-bundle-")

    def text(name, words):
        path = os.path.join(scratch, name + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(words)
        return path

    def drawtext(font, name, words, size, x, y, colour="white", alpha="1"):
        return ("drawtext=fontfile=%s:textfile=%s:expansion=none:fontsize=%d:fontcolor=%s:x='%s':y='%s':alpha='%s'"
                % (font, text(name, words), size, colour, x, y, alpha))

    def make(source, filters, path, codec):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        index = len(inputs) // 4
        inputs.extend(["-f", "lavfi", "-i", source])
        label = "o%d" % index
        chain = "[%d:v]%s[%s]" % (index, filters, label) if filters else None
        outputs.append((chain, label if chain else "%d" % index, codec, path))

    # One encoder thread and bit-exact output: the movies (and the pictures tests take of them) are the same on a
    # machine of any number of cores.
    video = ["-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", "-g", str(RATE),
             "-x264-params", "threads=1", "-fflags", "+bitexact", "-an"]
    clip = "s=%dx%d:r=%d:d=%d" % (SIZE, SIZE, RATE, SECONDS)
    black = "color=c=black:" + clip
    mv = os.path.join(out, "mv")
    for n, (colour, spots) in sorted(LIGHTS.items()):
        make(black, tinted(spots, colour), os.path.join(mv, "light", "%d.mp4" % n), video)

    # Masks, each as its name says. The first (Checks): a border of white and pale grey checks that breathes, cut
    # out by its matte (bright at the edges, clear in the middle). The second (Curves), laid on by multiplication: a
    # vignette, white in the middle and a deep blue towards the corners in curved bands.
    edge = "pow(pow(abs(X-W/2)/(W/2),6)+pow(abs(Y-H/2)/(H/2),6),1/6)"
    make(black, "format=gray,geq=lum='if(mod(floor(X/40)+floor(Y/40),2),180,247)+8*sin(2*PI*T/3)',format=gbrp,"
         "colorchannelmixer=gg=0.97:bb=0.92", os.path.join(mv, "mask", "1.mp4"), video)
    make(black, "format=gray,geq=lum='255*pow(min(1,max(0,(%s-0.8-0.02*sin(2*PI*T/3))/0.2)),1.5)'" % edge,
         os.path.join(mv, "mask", "1-f.mp4"), video)
    vignette = ("(pow(min(1,max(0,(hypot(X-W/2,Y-H/2)/(W/2)-0.5)/0.9)),1.3)"
                "*(0.7+0.3*sin(19*hypot(X-W/2,Y-H/2)/(W/2))))")
    make(black, "format=gbrp,geq=r='255-190*%s':g='255-180*%s':b='255-120*%s'" % (vignette, vignette, vignette),
         os.path.join(mv, "mask", "2.mp4"), video)
    # The third: violet stripes drifting sideways, cut out by a matte to two bands at the left and right edges.
    # (What moves here moves a whole number of pixels a frame, and the stripes' movie is black outside the bands:
    # the encoder then keeps the movies small.)
    band = "gt(abs(X-W/2)/(W/2),0.64)"
    stripe = "(0.5+0.5*sin(2*PI*(X+30*T)/45))"
    make(black, "format=gbrp,geq=r='%s*(120+100*%s)':g='%s*(60+90*%s)':b='%s*(190+60*%s)'"
         % (band, stripe, band, stripe, band, stripe),
         os.path.join(mv, "mask", "3.mp4"), video)
    make(black, "format=gray,geq=lum='230*min(1,max(0,(abs(X-W/2)/(W/2)-0.66)/0.1))'",
         os.path.join(mv, "mask", "3-f.mp4"), video)
    # The fourth, laid on by multiplication: the shadows of blinds, soft plum bands.
    slat = "pow(max(0,sin(2*PI*Y/45)),2)"
    make(black, "format=gbrp,geq=r='255-100*%s':g='255-125*%s':b='255-55*%s'" % (slat, slat, slat),
         os.path.join(mv, "mask", "4.mp4"), video)
    # The fifth: confetti falling at the left and right edges over a soft border, in colours that change across
    # the picture and drift down; the matte holds the discs whole and the border half. (The confetti fall 540 pixels,
    # their own repeat, in 3 s.)
    discs = lambda spots: "+".join("min(1,max(0,12-hypot(X-%d,mod(Y-%d-180*T+20,540)-20)))" % spot for spot in spots)
    confetti = "if(lt(X,100),%s,if(gt(X,380),%s,0))" % (
        discs(((22, 40), (64, 150), (30, 260), (78, 330), (18, 430), (50, 500))),
        discs(((458, 90), (414, 180), (450, 290), (402, 370), (462, 470), (430, 10))))
    fall = "2*PI*T/3"
    make(black, "format=gbrp,geq=r='175+80*sin(X/74+Y/58-%s)':g='165+90*sin(X/46-Y/82+2+%s)'"
         ":b='175+80*sin(X/62+Y/38+4-%s)'" % (fall, fall, fall), os.path.join(mv, "mask", "5.mp4"), video)
    make(black, "format=gray,geq=lum='255*min(1,%s+0.45*min(1,max(0,(%s-0.78)/0.2)))'" % (confetti, edge),
         os.path.join(mv, "mask", "5-f.mp4"), video)

    # Words. The first, a magazine headline with a line below it that glows and dims, its letters coloured by the
    # movie (a warm gradient that shifts) where its matte (the words in white) lets them through. The second, laid on
    # by addition: glowing handwritten-style words that pulse.
    make(black, "format=gbrp,geq=r='255':g='120+100*Y/H':b='70+120*(1-X/W)*(0.7+0.3*sin(2*PI*T/3))'",
         os.path.join(mv, "word", "1.mp4"), video)
    make(black, ",".join([
        drawtext(bold, "word1-title", "WEEKEND", 80, "(w-text_w)/2", "36"),
        drawtext(regular, "word1-line", "little things, big smiles", 30, "(w-text_w)/2", "404",
                 alpha="0.7+0.3*cos(2*PI*t/3)")]), os.path.join(mv, "word", "1-f.mp4"), video)

    def glowing(n, words, size, colour, x, y, alpha="1", blur="sigma=9"):
        """Word movie n, laid on by addition: bold words with a glow (their blur added to them)."""
        name = "w%d" % n
        make(black, "format=gbrp," + drawtext(bold, "word%d" % n, words, size, x, y, colour, alpha)
             + ",split[%sa][%sb];[%sa]gblur=%s[%sg];[%sg][%sb]blend=all_mode=addition"
             % (name, name, name, blur, name, name, name), os.path.join(mv, "word", "%d.mp4" % n), video)

    glowing(2, "Good times", 64, "0xffd2ee", "(w-text_w)/2", "(h-text_h)/2+140", "0.75+0.25*cos(2*PI*t/3)")
    # Laid on by addition like the second: a yellow cheer bouncing at the top (3), a cyan call shaking with a
    # sideways blur behind it (5), sky-blue words floating up and down near the bottom (7).
    glowing(3, "Hooray!", 88, "0xffe14a", "(w-text_w)/2", "30+70*abs(sin(4*PI*t/3))")
    glowing(5, "GO GO GO", 84, "0x5ee6ff", "(w-text_w)/2+5*sin(12*PI*t)", "290", blur="sigma=18:sigmaV=1")
    glowing(7, "Fly high", 76, "0x8fd3ff", "(w-text_w)/2", "330-50*sin(2*PI*t/3)")
    # The fourth and the sixth cut out by their mattes: big letters in a rainbow sweeping sideways (4), a line in
    # the regular face between two thin rules, gold turning to rose, at the bottom left (6).
    rainbow = "2*PI*(X-120*T)/360"
    make(black, "format=gbrp,geq=r='128+127*sin(%s)':g='128+127*sin(%s+2*PI/3)':b='128+127*sin(%s+4*PI/3)'"
         % (rainbow, rainbow, rainbow), os.path.join(mv, "word", "4.mp4"), video)
    make(black, ",".join([
        drawtext(bold, "word4-top", "SO MUCH", 92, "(w-text_w)/2", "250"),
        drawtext(bold, "word4-bottom", "COLOUR", 92, "(w-text_w)/2", "352")]),
        os.path.join(mv, "word", "4-f.mp4"), video)
    make(black, "format=gbrp,geq=r='255':g='205-80*X/W':b='110+90*X/W'", os.path.join(mv, "word", "6.mp4"), video)
    make(black, ",".join([
        "drawbox=x=36:y=372:w=250:h=3:color=white:t=fill",
        drawtext(regular, "word6", "the new look", 48, "36", "386"),
        "drawbox=x=36:y=450:w=250:h=3:color=white:t=fill"]), os.path.join(mv, "word", "6-f.mp4"), video)

    for n, (start, end, along) in sorted(FILTERS.items()):
        channel = lambda i, scale: "'%g*(%g+(%g)*(%s))'" % (scale, start[i], end[i] - start[i], along)
        make("color=c=black:s=%dx%d:d=1,format=rgba" % (SIZE, SIZE),
             "geq=r=%s:g=%s:b=%s:a=%s" % (channel(0, 1), channel(1, 1), channel(2, 1), channel(3, 255)),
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
    try:
        subprocess.run(command, check=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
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
