# Draws the pictures of the welcome pages, the home guide and the sign-in screens into the app's resources, at
# scale 1 ("name.png") and 2 ("name@2x.png") (python3 with Debian's python3-pil, which sets the words of the
# welcome pages and the home guide in the app's pinned Noto Sans faces; scripts/install-deps --artwork):
#   /usr/bin/python3 app/tools/signin_artwork.py resources
# guide/: the four 320 x 568 welcome pages, each with a title and two lines saying what the app offers (the last
# with the outline of its enter area at (100, 362, 140, 50) and its words below it), and the two hints of the home
# guide: a bubble under the strip of page titles (swipe for the other feeds) and one over the shoot button of the
# tab bar, each with a title and a line. sign/: the boot screen's background and logo, the buttons' backgrounds
# (made to stretch: caps of 61 points left and right, 20 top and bottom, but for the platform buttons' own), the
# platform marks and the fields' icons, the empty avatar. buttons/: the terms box, ticked and not.
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])
rrect, circle, ring, rect = artwork.rrect, artwork.circle, artwork.ring, artwork.rect

def rgb(r, g, b, a=1.0):
    return (r / 255.0, g / 255.0, b / 255.0, a)

WHITE = rgb(255, 255, 255)
ACCENT = rgb(254, 85, 65)
LINK = rgb(39, 161, 231)
GRAY = rgb(178, 178, 178)
DARK = rgb(35, 35, 35)

def both(name, w, h, layers, ss=3):
    artwork.draw(png, name, w, h, layers, ss)

def field(name, w, h, f):
    """A large picture from a colour function of points (no supersampling)."""
    artwork.paint(png, name, w, h, f)

def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3)) + (255,)

def inside_any(shapes, x, y):
    return any(s(x, y) for s in shapes)

# ---- words: set with Pillow in the faces the app's text is laid out in (platform/ui/fonts/fonts.list).
NOTO = '/usr/share/fonts/truetype/noto/'
FACES = {False: NOTO + 'NotoSans-Regular.ttf', True: NOTO + 'NotoSans-Bold.ttf'}

def words(path, w, lines, room):
    """Sets lines of text over the picture already written at both scales: (text, point size, bold, baseline y in
    points, colour[, centre x in points, the picture's middle when absent]). A line wider than `room` points stops
    the script."""
    from PIL import Image, ImageDraw, ImageFont
    for scale, suffix in artwork.SCALES:
        full = os.path.join(sys.argv[1], artwork.scaled_path(path, suffix))
        picture = Image.open(full).convert('RGBA')
        layer = Image.new('RGBA', picture.size, (0, 0, 0, 0))
        draw = ImageDraw.Draw(layer)
        for text, size, bold, baseline, colour, *centre in lines:
            font = ImageFont.truetype(FACES[bold], size * scale)
            width = draw.textlength(text, font=font) / scale
            if width > room:
                sys.exit('%s: "%s" is %.0f points wide, more than %d' % (path, text, width, room))
            draw.text(((centre[0] if centre else w / 2.0) * scale, baseline * scale), text, font=font, anchor='ms',
                      fill=tuple(int(round(v * 255)) for v in colour))
        Image.alpha_composite(picture, layer).save(full, optimize=True)

# ---- welcome pages: a gradient, rings and dots around a large symbol, each page its own colour.
PAGES = (((254, 85, 65), (60, 20, 30)), ((39, 161, 231), (15, 30, 60)), ((238, 74, 112), (50, 15, 40)),
         ((120, 200, 90), (20, 45, 25)))

def welcome(i):
    top, bottom = PAGES[i]
    cx, cy = 160, 230
    rings = [ring(cx, cy, 96, 100), ring(cx, cy, 126, 128)]
    dots = [circle(cx + 128 * math.cos(a), cy + 128 * math.sin(a), 5) for a in (0.4 + i, 2.2 + i, 4.1 + i)]
    if i == 0:  # a camera lens
        mark = [ring(cx, cy, 40, 56), circle(cx, cy, 22)]
    elif i == 1:  # a play triangle
        mark = [lambda x, y: x >= cx - 30 and abs(y - cy) <= (cx + 45 - x) * 0.58]
    elif i == 2:  # a heart
        mark = [circle(cx - 24, cy - 14, 30), circle(cx + 24, cy - 14, 30),
                lambda x, y: y >= cy - 14 and abs(x - cx) <= (cy + 60 - y) * 0.82]
    else:  # two people
        mark = [circle(cx - 30, cy - 28, 22), circle(cx + 30, cy - 28, 22),
                rrect(cx - 66, cy + 4, cx + 6, cy + 60, 18), rrect(cx - 6, cy + 4, cx + 66, cy + 60, 18)]
    enter = rrect(100, 362, 240, 412, 25)
    enter_in = rrect(102, 364, 238, 410, 23)

    def f(x, y):
        c = mix(bottom, top, max(0.0, 1 - y / 568.0) ** 1.5)
        if inside_any(rings, x, y) or inside_any(dots, x, y):
            c = mix(c, (255, 255, 255), 0.35)
        if inside_any(mark, x, y):
            c = (255, 255, 255, 255)
        if i == 3 and enter(x, y):
            c = (255, 255, 255, 255) if not enter_in(x, y) else mix(c, (255, 255, 255), 0.2)
            # "Start" (set below) and an arrow pointing onwards, to the right.
            if enter_in(x, y) and abs(y - 387) <= (212 - x) * 0.6 and 198 <= x <= 212:
                c = (255, 255, 255, 255)
        return c
    return f

# What each page says: a title and two lines, under the symbol (below the enter area on the last page).
WELCOME_WORDS = (("Shoot in seconds", "Hold the button to film up to 15 seconds,", "in as many takes as you like"),
                 ("Make it yours", "Add light, words, masks, filters and music,", "then publish it with a title"),
                 ("Like what you watch", "Browse the feeds, like and comment,", "and share the videos you love"),
                 ("Meet people", "Follow friends, chat with them and find", "who is filming near you"))

for i in range(4):
    name = 'guide/pic_welcome_%d.png' % (i + 1)
    field(name, 320, 568, welcome(i))
    title, first, second = WELCOME_WORDS[i]
    top = 412 if i < 3 else 448
    lines = [(title, 22, True, top, WHITE), (first, 14, False, top + 28, rgb(255, 255, 255, 0.85)),
             (second, 14, False, top + 48, rgb(255, 255, 255, 0.85))]
    if i == 3:
        lines.append(("Start", 18, True, 393, WHITE, 160))
    words(name, 320, lines, 284)

# ---- home guide hints: a bubble with an arrow and a title and a line, one under the strip of page titles (its
# mark on the strip's middle, y 84, with chevrons to either side: swipe), one over the shoot button of the tab bar.
GUIDE_TITLE, GUIDE_LINE = rgb(254, 85, 65), rgb(102, 102, 102)
def chevron(cx, d):
    """A small triangle on the mark's line, its base at x = cx, pointing away from the mark (d: 1 right, -1 left)."""
    return lambda x, y: 0 <= (x - cx) * d <= 7 and abs(y - 84) <= 7 - (x - cx) * d
both('guide/jiaocheng_02.png', 320, 200, [
    (rrect(30, 124, 290, 194, 14), rgb(255, 255, 255, 0.95)),
    (lambda x, y: 104 <= y <= 124 and abs(x - 160) <= (y - 104) * 0.7, rgb(255, 255, 255, 0.95)),
    (circle(160, 84, 16), rgb(255, 255, 255, 0.5)), (circle(160, 84, 8), WHITE),
    (chevron(188, 1), WHITE), (chevron(132, -1), WHITE)], ss=2)
words('guide/jiaocheng_02.png', 320, [("Swipe for more feeds", 15, True, 152, GUIDE_TITLE),
                                      ("Following, For you, Events and More", 13, False, 176, GUIDE_LINE)], 228)
both('guide/jiaocheng_06.png', 320, 140, [
    (rrect(30, 10, 290, 80, 14), rgb(255, 255, 255, 0.95)),
    (lambda x, y: 80 <= y <= 100 and abs(x - 160) <= (100 - y) * 0.7, rgb(255, 255, 255, 0.95)),
    (circle(160, 118, 16), rgb(255, 255, 255, 0.5)), (circle(160, 118, 8), WHITE)], ss=2)
words('guide/jiaocheng_06.png', 320, [("Shoot your first video", 15, True, 38, GUIDE_TITLE),
                                      ("Tap here, then hold the red button", 13, False, 62, GUIDE_LINE)], 228)

# ---- the boot screen's background: a dark stage lit behind the logo, drawn from its bottom edge; its top rows are
# the app's background grey, so the band the screen leaves above it joins without an edge.
def boot_bg(x, y):
    d = math.hypot((x - 160) / 320.0, (y - 230) / 568.0)
    c = mix((70, 40, 45), (20, 20, 24), min(1.0, d * 1.8))
    if (int(x) // 40 + int(y) // 40) % 2 == 0 and y > 300:
        c = mix(c, (0, 0, 0), 0.12)
    return mix(c, (35, 35, 35), max(0.0, 1 - y / 90.0))

field('sign/login_pic_bg_1.png', 320, 568, boot_bg)

# Logo: a red rounded tile with a white play mark.
both('sign/login_pic_icon_1.png', 96, 96, [
    (rrect(4, 4, 92, 92, 22), ACCENT),
    (lambda x, y: x >= 38 and abs(y - 48) <= (72 - x) * 0.62, WHITE)])

# Button backgrounds: the platform buttons' drawn at their size (256 x 43), the others to stretch (124 x 43: 61-point
# caps and a 2-point middle).
both('sign/login_btn_white_1.png', 256, 43, [(rrect(0, 0, 256, 43, 6), rgb(245, 245, 245)),
                                            (rrect(0, 41, 256, 43, 2), rgb(210, 210, 210))], ss=2)
both('sign/login_btn_red_1.png', 124, 43, [(rrect(0, 0, 124, 43, 6), ACCENT),
                                          (rrect(0, 41, 124, 43, 2), rgb(227, 76, 59))], ss=2)
both('sign/login_btn_blue_1.png', 124, 43, [(rrect(0, 0, 124, 43, 6), LINK),
                                           (rrect(0, 41, 124, 43, 2), rgb(30, 130, 190))], ss=2)

# Platform marks (30 x 30).
both('sign/login_sns_qq_1.png', 30, 30, [
    (circle(15, 15, 14), rgb(18, 183, 245)), (circle(15, 12, 7), WHITE), (rrect(9, 15, 21, 24, 5), WHITE)])
both('sign/login_sns_weibo_1.png', 30, 30, [
    (circle(15, 15, 14), rgb(230, 22, 45)), (circle(13, 17, 8), WHITE), (circle(13, 17, 3), rgb(230, 22, 45)),
    (ring(21, 9, 4, 6), rgb(255, 200, 60))])

# Field icons (20 x 20) in light grey.
both('sign/login_icon_member.png', 20, 20, [(circle(10, 6, 4.5), GRAY), (rrect(2, 12, 18, 20, 5), GRAY)])
both('sign/login_icon_password.png', 20, 20, [(ring(10, 7, 3.5, 5.5), GRAY), (rrect(3, 9, 17, 20, 3), GRAY),
                                              (circle(10, 14, 2), DARK)])
both('sign/login_icon_name.png', 20, 20, [(rrect(2, 4, 18, 18, 3), GRAY), (rect(5, 8, 15, 9.5), DARK),
                                          (rect(5, 12, 12, 13.5), DARK)])

# The empty avatar: a head and shoulders standing on the bottom edge (145 x 110).
both('sign/login_pic_head.png', 145, 110, [(circle(72.5, 48, 28), rgb(62, 62, 62)),
                                          (rrect(22, 82, 123, 140, 40), rgb(62, 62, 62))], ss=2)

# Avatar buttons' marks (24 x 24, white).
both('sign/login_icon_shoot.png', 24, 24, [(rrect(1, 6, 23, 21, 3), WHITE), (rrect(7, 3, 17, 7, 1), WHITE),
                                           (circle(12, 13.5, 5), rgb(42, 42, 42)), (circle(12, 13.5, 3), WHITE)])
both('sign/login_icon_photo.png', 24, 24, [(rrect(1, 4, 23, 20, 2), WHITE), (rect(3, 6, 21, 18), rgb(42, 42, 42)),
                                           (lambda x, y: 3 <= x <= 21 and y <= 18 and y >= 18 - min(x - 3, 21 - x) * 0.9,
                                            WHITE), (circle(17, 9.5, 2), WHITE)])

# The terms box (32 x 32): an outlined square, ticked when selected.
box = [(rrect(7, 7, 25, 25, 3), rgb(124, 124, 124)), (rrect(8.5, 8.5, 23.5, 23.5, 2), DARK)]
both('buttons/box_unchecked.png', 32, 32, box)
tick = lambda x, y: (abs((y - 16) - (x - 11)) <= 1.6 and 11 <= x <= 14.5) or \
                    (abs((y - 19.5) + (x - 14.5)) <= 1.6 and 14.5 - 1 <= x <= 21)
both('buttons/box_checked.png', 32, 32, [(rrect(7, 7, 25, 25, 3), ACCENT), (tick, WHITE)])
