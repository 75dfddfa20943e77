# Draws the camera screen's buttons and help pages into the app's resources, at scale 1 ("name.png") and 2
# ("name@2x.png") (python3, no other modules):
#   python3 app/tools/camera_artwork.py resources
# camera/: the settings switch (closed, open), the focus mode (off, on), the torch (off, on), the camera switch, the
# record button (normal, pressed), the library button's frame and the delete key (normal, waiting for the second
# tap). guide/jiaocheng_shoot_1..3.png: the help strip over the bottom of the preview, one page per stage: hold the
# button to record, keep going past the 3-second mark, then go on with Next.
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, ring, rect, seg, union, grey, rgb
png = artwork.writer(sys.argv[1])

WHITE = grey(255)
DIM = grey(255, 0.55)
ACCENT = rgb('fe5541')
ACCENT_DARK = rgb('e34c3b')
YELLOW = rgb('ffd60a')
PLATE = grey(0, 0.45)

def polygon(points):
    def f(x, y):
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside
    return f

def draw(path, w, h, layers):
    artwork.draw(png, path, w, h, layers)

# ---- 40 x 40 side buttons on a round dark plate
def plate():
    return (circle(20, 20, 19.5), PLATE)

def sliders(colour):
    return [plate()] + [(seg(11, y, 29, y, 2), colour) for y in (14, 20, 26)] + \
        [(circle(x, y, 2.6), colour) for x, y in ((15, 14), (25, 20), (18, 26))]

draw('camera/video_btn_seting_close.png', 40, 40, sliders(WHITE))
draw('camera/video_btn_seting_open.png', 40, 40, sliders(ACCENT))

def focus(colour):
    corners = []
    for cx, cy, dx, dy in ((11, 11, 1, 1), (29, 11, -1, 1), (11, 29, 1, -1), (29, 29, -1, -1)):
        corners += [(seg(cx, cy, cx + 6 * dx, cy, 2), colour), (seg(cx, cy, cx, cy + 6 * dy, 2), colour)]
    return [plate()] + corners + [(circle(20, 20, 3), colour)]

draw('camera/video_btn_af_1.png', 40, 40, focus(WHITE))
draw('camera/video_btn_af_2.png', 40, 40, focus(YELLOW))

BOLT = polygon([(22, 8), (12, 22), (19, 22), (17, 32), (28, 17), (21, 17), (24, 8)])
draw('camera/video_btn_lightning_off.png', 40, 40, [plate(), (BOLT, DIM), (seg(10, 10, 30, 30, 2.2), WHITE)])
draw('camera/video_btn_lightning_on.png', 40, 40, [plate(), (BOLT, YELLOW)])

# Two arcs chasing each other round a small lens.
def arc(cx, cy, r, width, a0, a1):
    def f(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2: return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return a0 <= a <= a1
    return f

draw('camera/video_btn_switch_1.png', 40, 40, [
    plate(),
    (arc(20, 20, 10, 2, 200, 340), WHITE), (polygon([(30.5, 14), (26, 21), (34, 21)]), WHITE),
    (arc(20, 20, 10, 2, 20, 160), WHITE), (polygon([(9.5, 26), (14, 19), (6, 19)]), WHITE),
    (ring(20, 20, 3, 4.4), WHITE)])

# ---- the record button: 80 x 80, a red disc in a white ring; pressed, darker and a little smaller
draw('camera/video_btn_shoot_1.png', 80, 80, [(ring(40, 40, 34, 38.5), WHITE), (circle(40, 40, 30), ACCENT)])
draw('camera/video_btn_shoot_2.png', 80, 80, [(ring(40, 40, 34, 38.5), DIM), (circle(40, 40, 27), ACCENT_DARK)])

# ---- the library button's frame (45 x 45): a white rounded outline around the poster
draw('camera/video_btn_padding.png', 45, 45, [
    (rrect(0, 0, 45, 45, 4), WHITE), (rrect(1.5, 1.5, 43.5, 43.5, 3), grey(60))])

# ---- the delete key (40 x 40): a key shape with a cross; waiting for the second tap, in red
def erase(body, mark):
    key = polygon([(6, 20), (14, 11), (34, 11), (34, 29), (14, 29)])
    return [(key, body), (seg(18, 15, 27, 25, 2.2), mark), (seg(27, 15, 18, 25, 2.2), mark)]

draw('camera/deleteBackward.png', 40, 40, erase(WHITE, grey(35)))
draw('camera/deleteBackward_active.png', 40, 40, erase(ACCENT, WHITE))

# ---- the help strip (320 x 48): a dark band; the bar's segments below the pictogram
def finger(cx, cy, colour):
    # A fingertip pressing down on a dot.
    return [(rrect(cx - 5, cy - 22, cx + 5, cy - 4, 5), colour), (ring(cx, cy + 3, 5, 6.5), colour)]

def help_page(stage):
    layers = [(rrect(8, 2, 312, 46, 8), grey(0, 0.75))]
    # The recorded-time bar and its 3-second mark.
    layers += [(rect(24, 34, 296, 38), grey(255, 0.25)), (rect(24 + 272 * 0.2 - 1, 32, 24 + 272 * 0.2 + 1, 40), YELLOW)]
    if stage == 1:
        layers += [(rect(24, 34, 24 + 272 * 0.1, 38), ACCENT)]
        layers += finger(160, 20, WHITE) + [(circle(160, 23, 3), ACCENT)]
        layers += [(seg(180, 14, 196, 14, 2), WHITE), (polygon([(200, 14), (194, 10), (194, 18)]), WHITE)]
    elif stage == 2:
        layers += [(rect(24, 34, 24 + 272 * 0.2, 38), ACCENT)]
        layers += [(seg(24 + 272 * 0.2 + 6, 24, 24 + 272 * 0.2 + 30, 24, 2), WHITE),
                   (polygon([(24 + 272 * 0.2 + 34, 24), (24 + 272 * 0.2 + 28, 20), (24 + 272 * 0.2 + 28, 28)]), WHITE)]
        layers += [(circle(160, 16, 9), ACCENT), (ring(160, 16, 11, 12.5), WHITE)]
    else:
        layers += [(rect(24, 34, 24 + 272 * 0.4, 38), ACCENT)]
        # A tick, then an arrow up to the top-right corner where Next waits.
        layers += [(seg(140, 18, 148, 26, 2.4), YELLOW), (seg(148, 26, 162, 10, 2.4), YELLOW)]
        layers += [(seg(190, 24, 270, 12, 2), WHITE), (polygon([(278, 11), (268, 7), (270, 17)]), WHITE)]
    return layers

for stage in (1, 2, 3):
    draw('guide/jiaocheng_shoot_%d.png' % stage, 320, 48, help_page(stage))
