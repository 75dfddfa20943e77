# Draws the pictures of the user lists and the user search into the app's resources, at scale 1 ("name.png") and
# 2 ("name@2x.png") (python3, no other modules):
#   python3 social/tools/users_artwork.py resources
# Colours are the start-up palette's: page 35,35,35, cells 42,42,42, selected 53,53,53, accent 254,85,65.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, ring, rect, seg, union, rgb, grey
png = artwork.writer(sys.argv[1])

CELL = grey(42)
SELECTED = grey(53)
WHITE = grey(255)
ACCENT = rgb('fe5541')
PRESSED = rgb('e34c3b')
BLUE = rgb('27a1e7')
PINK = rgb('ee4a70')
GREEN = rgb('4cb860')

def draw(name, w, h, layers):
    artwork.draw(png, name, w, h, layers)

def minus(a, b): return lambda x, y: a(x, y) and not b(x, y)

# The follow button's backgrounds (50 x 30): an accent outline on the cell, filled darker while pressed.
def follow_background(name, fill):
    outline = minus(rrect(1, 3, 49, 27, 4), rrect(2, 4, 48, 26, 3))
    draw(name, 50, 30, [(rrect(1.5, 3.5, 48.5, 26.5, 3.5), fill), (outline, ACCENT)])

follow_background('buttons/list_btnbg_follow_1.png', (0, 0, 0, 0))
follow_background('buttons/list_btnbg_follow_2.png', SELECTED)

# The search button (50 x 32): a white magnifier on an accent rounded box.
draw('buttons/me_btn_search_1.png', 50, 32, [
    (rrect(0, 0, 50, 32, 4), ACCENT),
    (ring(22.5, 14, 6, 8), WHITE),
    (seg(28.5, 20, 33, 24.5, 3), WHITE),
])

# The round row icons of the search screen (39 x 39): a person on a coloured disc, with a sign of the list.
def person(cx, cy):
    return union(circle(cx, cy - 5, 4.5), minus(circle(cx, cy + 9, 9), rect(0, cy + 9, 39, 39)))

def row_icon(name, colour, sign):
    draw(name, 39, 39, [(circle(19.5, 19.5, 19.5), colour), (person(17, 18), WHITE)] + sign)

# Nearby: a location pin beside the person.
pin = union(circle(29, 14, 4.5), lambda x, y: 24.8 <= x <= 33.2 and 14 <= y <= 24 and abs(x - 29) <= (24 - y) * 0.42)
row_icon('find_icon_fjren_1.png', BLUE, [(pin, WHITE), (circle(29, 14, 1.8), BLUE)])
# Recommended: a star beside the person.
import math
def star(cx, cy, r0, r1):
    pts = [(cx + (r1 if i % 2 == 0 else r0) * math.cos(-math.pi / 2 + i * math.pi / 5),
            cy + (r1 if i % 2 == 0 else r0) * math.sin(-math.pi / 2 + i * math.pi / 5)) for i in range(10)]
    def f(x, y):
        inside = False
        for i in range(10):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % 10]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside
    return f
row_icon('find_icon_newman_1.png', PINK, [(star(29, 14, 2.6, 6), WHITE)])
# Newest: a plus beside the person.
row_icon('find_icon_tjren_1.png', GREEN, [(union(seg(29, 9, 29, 19, 2.6), seg(24, 14, 34, 14, 2.6)), WHITE)])
