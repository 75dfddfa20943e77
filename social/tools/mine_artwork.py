# Draws the pictures of the mine tab's button panel into the app's resources, at scale 1 ("name.png") and 2
# ("name@2x.png") (python3, no other modules):
#   python3 social/tools/mine_artwork.py resources
# mine/me_icon_<kind>_1.png and _2.png: the five round 55 x 55 buttons, normal (a dark grey disc with a light grey
# ring and a light glyph) and highlighted (the accent disc with a white glyph). The glyphs: msg a speech bubble
# (private chats), tz a bell (notices), find a magnifier (find users), draft a page with a pencil (drafts), set a
# gear (settings).
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, rect, circle, ring, seg, union, grey, rgb
png = artwork.writer(sys.argv[1])

SIZE = 55
C = SIZE / 2
DISC = grey(53)
RING = grey(78)
GLYPH = grey(210)
ACCENT = rgb('fe5541')
WHITE = grey(255)
W = 2.6  # glyph stroke width

def minus(a, b): return lambda x, y: a(x, y) and not b(x, y)

def outline_rrect(x0, y0, x1, y1, r, w):
    return minus(rrect(x0, y0, x1, y1, r), rrect(x0 + w, y0 + w, x1 - w, y1 - w, max(0, r - w)))

def bubble():
    body = outline_rrect(15, 17, 40, 35, 6, W)
    tail = union(seg(21, 34, 19, 40, W), seg(19, 40, 27, 34.5, W))
    dots = union(circle(21.5, 26, 1.7), circle(27.5, 26, 1.7), circle(33.5, 26, 1.7))
    return union(body, tail, dots)

def bell():
    # A dome over a flared skirt, a rim, a knob on top and the clapper below.
    def shell(x, y):
        if y < 19 or y > 35: return False
        if y < 27:
            half = 7.5 * math.sqrt(max(0.0, 1 - ((27 - y) / 8.5) ** 2)) + 0.5
        else:
            half = 8 + (y - 27) * 0.35
        return abs(x - C) <= half
    return union(shell, rrect(16, 34.5, 39, 37, 1.2), circle(C, 18, 1.8), circle(C, 39.8, 2.3))

def magnifier():
    return union(ring(24.5, 24.5, 7.2, 7.2 + W), seg(30.5, 30.5, 38.5, 38.5, W + 1))

def page():
    sheet = union(seg(17, 15, 31, 15, W), seg(17, 15, 17, 40, W), seg(17, 40, 36, 40, W), seg(36, 40, 36, 33, W),
                  seg(31, 15, 36, 20, W), seg(36, 20, 36, 23, W))
    lines = union(seg(21.5, 22, 28, 22, 2), seg(21.5, 27.5, 26, 27.5, 2))
    # A pencil laid across the lower right corner, its point towards the lines.
    pencil = seg(40.5, 24.5, 30, 35, 4.2)
    tip = seg(30, 35, 27.8, 37.2, 2)
    return union(sheet, lines, pencil, tip)

def gear():
    def teeth(x, y):
        dx, dy = x - C, y - C
        r = math.hypot(dx, dy)
        if r > 12.2: return False
        if r <= 9.2: return True
        a = (math.atan2(dy, dx) / (2 * math.pi) * 8) % 1
        return 0.3 <= a <= 0.7
    return minus(teeth, circle(C, C, 4.2))

GLYPHS = {'msg': bubble(), 'tz': bell(), 'find': magnifier(), 'draft': page(), 'set': gear()}

for name, glyph in GLYPHS.items():
    artwork.draw(png, 'mine/me_icon_%s_1.png' % name, SIZE, SIZE,
                 [(circle(C, C, C - 0.5), DISC), (ring(C, C, C - 1.7, C - 0.5), RING), (glyph, GLYPH)])
    artwork.draw(png, 'mine/me_icon_%s_2.png' % name, SIZE, SIZE,
                 [(circle(C, C, C - 0.5), ACCENT), (glyph, WHITE)])
