# Draws the named pictures of the gender chooser, the seeking effect, the pull-to-refresh arrow and the snapshot
# play button into the app's resources, each at scale 1 ("name.png") and 2 ("name@2x.png") (python3, no other
# modules):
#   python3 widgets/tools/widget_artwork.py resources
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import over, render, circle, ring, seg, union, grey, rgb
png = artwork.writer(sys.argv[1])

def picture(name, w, h, layers):
    for scale, suffix in ((1, ''), (2, '@2x')):
        W, H, pix = render(w, h, scale, layers)
        png(name + suffix + '.png', W, H, pix)

# Gender chooser: the male and female signs, 30 x 30, grey when not chosen, in colour when chosen.
boy = union(ring(12, 18, 6.5, 9), seg(18.5, 11.5, 26, 4, 2.6), seg(19, 4, 26, 4, 2.6), seg(26, 4, 26, 11, 2.6))
girl = union(ring(15, 11, 6.5, 9), seg(15, 19.5, 15, 28, 2.6), seg(10, 24, 20, 24, 2.6))
picture('nearby/sex_bigicon_boy_1', 30, 30, [(boy, grey(150))])
picture('nearby/sex_bigicon_boy_2', 30, 30, [(boy, rgb('3ea9e7'))])
picture('nearby/sex_bigicon_girl_1', 30, 30, [(girl, grey(150))])
picture('nearby/sex_bigicon_girl_2', 30, 30, [(girl, rgb('ee4a70'))])

# Seeking effect: the radar circle (240 x 240, rings and a fading sweep towards the top right) and the location
# marker (28 x 36) that sits in its middle.
def sweep(cx, cy, r, a0, a1):
    def f(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if d2 > r * r: return False
        a = math.atan2(cy - y, x - cx)
        return a0 <= a <= a1
    return f
layers = [(circle(120, 120, 119), rgb('fe5541', 0.06))]
for i, a0 in enumerate(range(0, 60, 6)):
    layers.append((sweep(120, 120, 118, math.radians(30 + a0), math.radians(36 + a0)), rgb('fe5541', 0.05 + 0.02 * i)))
for r in (40, 80, 118):
    layers.append((ring(120, 120, r - 0.75, r + 0.75), rgb('fe5541', 0.55)))
layers.append((seg(120, 120, 120 + 118 * math.cos(math.radians(90)), 120 - 118 * math.sin(math.radians(90)), 1.5),
               rgb('fe5541', 0.8)))
picture('discovering/find_icon_bigcircle_1', 240, 240, layers)

def pin(x, y):
    # a round head over a point at the bottom
    if (x - 14) ** 2 + (y - 13) ** 2 <= 12 ** 2: return True
    if 13 <= y <= 35:
        half = 10.5 * (35 - y) / 22
        return abs(x - 14) <= half
    return False
picture('discovering/find_icon_biglbs_1', 28, 36, [(pin, rgb('fe5541')), (circle(14, 13, 5), grey(255))])

# Pull-to-refresh arrow (22 x 48): a shaft and a head pointing down, in the link blue; the header turns it to point
# up once the pull is far enough.
def arrow(x, y):
    if 9 <= x <= 13 and 2 <= y <= 34: return True
    if 30 <= y <= 46:
        half = 10 * (46 - y) / 16
        return abs(x - 11) <= half
    return False
picture('blueArrow', 22, 48, [(arrow, rgb('27a1e7'))])

# Snapshot play button (50 x 50): a white ring on a dark translucent disc with a white triangle pointing right.
def triangle(x, y):
    return 19 <= x <= 35 and abs(y - 25) <= (35 - x) * 9 / 16
picture('user_center/video_btn_play_1', 50, 50,
        [(circle(25, 25, 23), grey(0, 0.45)), (ring(25, 25, 21.5, 23.5), grey(255, 0.9)), (triangle, grey(255))])
