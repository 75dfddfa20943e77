# Draws the pictures of the feed's lists and rows into the app's resources, at scale 1 ("name.png") and 2
# ("name@2x.png") (python3, no other modules):
#   python3 feed/tools/feed_artwork.py resources
# Colours are the start-up palette's: page 35,35,35, separators 26,26,26, cells 42,42,42, selected 53,53,53,
# secondary text 178,178,178, accent 254,85,65, pink 238,74,112; the navigation bar is the accent red, so its
# button pictures are white.
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, ring, rect, seg, union, rgb, grey
png = artwork.writer(sys.argv[1])

PAGE = grey(35)
LINE = grey(26)
CELL = grey(42)
SELECTED = grey(53)
TEXT = grey(178)
WHITE = grey(255)
ACCENT = rgb('fe5541')
PRESSED = rgb('e34c3b')
PINK = rgb('ee4a70')

def draw(name, w, h, layers):
    artwork.draw(png, name + '.png', w, h, layers)

def polygon(points):
    """The inside of a closed polygon (even-odd rule)."""
    def f(x, y):
        inside = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside
    return f

def minus(a, b): return lambda x, y: a(x, y) and not b(x, y)

def heart(cx, cy, size):
    """A heart about `size` points wide, centred on (cx, cy)."""
    def f(x, y):
        u = (x - cx) / (size / 2.3)
        v = -(y - cy) / (size / 2.3) + 0.15
        return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0
    return f

def star(cx, cy, r0, r1, rotation=-math.pi / 2):
    pts = []
    for i in range(10):
        r = r0 if i % 2 == 0 else r1
        a = rotation + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)

# --- Activity cell: the follow, comment, praise and more buttons (icons 10 to 14 points beside a 14-point title
# in a 65 x 30 button) and the buttons' background.

# Follow: a plus, accent red (darker when pressed), dark grey while following is not possible.
plus = union(seg(5, 1.5, 5, 8.5, 1.8), seg(1.5, 5, 8.5, 5, 1.8))
draw('list_icon_add_1', 10, 10, [(plus, ACCENT)])
draw('list_icon_add_2', 10, 10, [(plus, PRESSED)])
draw('list_icon_add_3', 10, 10, [(plus, grey(102))])

# Comment: a speech bubble outline with a tail at the bottom left.
bubble = union(minus(rrect(1, 1.5, 13, 10.5, 3), rrect(2.5, 3, 11.5, 9, 1.6)),
               polygon([(3.2, 9.5), (6.2, 9.5), (3, 13)]))
draw('list_icon_comment_1', 14, 14, [(bubble, TEXT)])

# Praise: a heart outline in grey, and filled in the accent red once praised.
draw('list_icon_good_1', 14, 14, [(minus(heart(7, 7, 13), heart(7, 7.1, 9.4)), TEXT)])
draw('list_icon_good_2', 14, 14, [(heart(7, 7, 13), ACCENT)])

# More: three dots in a row.
dots = union(circle(2.5, 7, 1.6), circle(7, 7, 1.6), circle(11.5, 7, 1.6))
draw('list_icon_more_1', 14, 14, [(dots, TEXT)])

# Button background, 65 x 30: a rounded box a shade lighter than the cell, lighter still when pressed.
draw('list_icon_bg_1', 65, 30, [(rrect(0.5, 0.5, 64.5, 29.5, 4), CELL)])
draw('list_icon_bg_2', 65, 30, [(rrect(0.5, 0.5, 64.5, 29.5, 4), SELECTED)])

# Grid tile title band, stretched with caps of 10 on the left and right: black, clear at the top, darker below.
artwork.paint(png, 'list_blackbg_1.png', 21, 21,
              lambda x, y: (0, 0, 0, int(round(255 * 0.7 * min(1.0, (y + 0.5) / 21) ** 0.8))))

# --- Share menu: the five share targets (50 x 50 roundels above a title in 80 x 80 buttons), the buttons'
# pressed background, the report and delete icons and the backgrounds of the wide buttons.

GREEN = rgb('3cb034')
WEIBO = rgb('e6162d')
QZONE = rgb('f5b21c')
QQ = rgb('12b7f5')
disc = circle(25, 25, 22)

# Moments: a shutter, a white ring with six blades towards the centre.
def shutter(x, y):
    r = math.hypot(x - 25, y - 25)
    if 11 <= r <= 14: return True
    if r >= 11 or r < 4: return False
    a = (math.atan2(y - 25, x - 25) + math.pi) % (math.pi / 3)
    return a < 0.42
draw('buttons/list_icon_share_pyq', 50, 50, [(disc, GREEN), (shutter, WHITE)])

# WeChat: two speech bubbles, the front one over the back one.
back = union(circle(20, 21, 10), polygon([(13, 27), (17, 29), (11.5, 33)]))
front = union(circle(31, 29, 8.5), polygon([(37, 33), (34, 36), (39, 39)]))
front_edge = circle(31, 29, 10)
eyes = union(circle(16.5, 19.5, 1.5), circle(23.5, 19.5, 1.5))
eyes2 = union(circle(28, 28, 1.2), circle(34, 28, 1.2))
draw('buttons/list_icon_share_wx', 50, 50,
     [(disc, GREEN), (back, WHITE), (eyes, GREEN), (front_edge, GREEN), (front, WHITE), (eyes2, GREEN)])

# Sina Weibo: a white "W".
w = union(seg(13, 16, 18.5, 34, 3.4), seg(18.5, 34, 25, 19, 3.4), seg(25, 19, 31.5, 34, 3.4),
          seg(31.5, 34, 37, 16, 3.4))
draw('buttons/list_icon_share_wb', 50, 50, [(disc, WEIBO), (w, WHITE)])

# Qzone: a white star.
draw('buttons/list_icon_share_qzone', 50, 50, [(disc, QZONE), (star(25, 26, 14, 6), WHITE)])

# QQ: a white "Q".
q = union(ring(25, 24, 8.5, 12), seg(28, 29, 35, 37, 3.6))
draw('buttons/list_icon_share_qq', 50, 50, [(disc, QQ), (q, WHITE)])

# Pressed share button: a rounded box, 80 x 80.
draw('buttons/list_icon_share_bg', 80, 80, [(rrect(2, 2, 78, 78, 8), SELECTED)])

# Report: a flag; delete: a bin; both pink, 16 x 16, left of the title.
flag = union(seg(3, 1.5, 3, 15, 1.6), polygon([(3.5, 1.5), (13.5, 1.5), (11, 5), (13.5, 8.5), (3.5, 8.5)]))
draw('buttons/list_icon_share_jubao', 16, 16, [(flag, PINK)])
bin_ = union(seg(2, 3.5, 14, 3.5, 1.6), rect(6, 1, 10, 2.8),
             minus(polygon([(3.5, 4.5), (12.5, 4.5), (11.6, 15), (4.4, 15)]),
                   polygon([(5, 5.5), (11, 5.5), (10.3, 13.6), (5.7, 13.6)])),
             seg(8, 7, 8, 12, 1.1))
draw('buttons/list_icon_share_shanchu', 16, 16, [(bin_, PINK)])

# The wide report or delete button (280 x 40 on a 320-point screen): a pink outline, filled faintly when pressed.
outline = minus(rrect(0.5, 0.5, 279.5, 39.5, 6), rrect(1.5, 1.5, 278.5, 38.5, 5))
draw('buttons/share_btnbg_delete_1', 280, 40, [(outline, PINK)])
draw('buttons/share_btnbg_delete_2', 280, 40, [(rrect(0.5, 0.5, 279.5, 39.5, 6), rgb('ee4a70', 0.18)),
                                               (outline, PINK)])

# The cancel button across the sheet (320 x 40): a cell-grey band under a separator line.
draw('buttons/share_btnbg_cancel_1', 320, 40, [(rect(0, 0, 320, 40), CELL), (rect(0, 0, 320, 1), LINE)])
draw('buttons/share_btnbg_cancel_2', 320, 40, [(rect(0, 0, 320, 40), SELECTED), (rect(0, 0, 320, 1), LINE)])

# --- Upload row: the play triangle over the 44-point snapshot, the cancel, retry and close buttons (20-point
# images in 40-point buttons) and the 140 x 40 share-to-Moments button.

play = polygon([(8, 5.5), (16, 11), (8, 16.5)])
draw('user_center/triangle', 22, 22,
     [(circle(11, 11, 10.5), grey(0, 0.45)), (ring(11, 11, 9.5, 10.5), grey(255, 0.9)), (play, WHITE)])

# Cancel: a cross in a ring; close: a bare cross.
cross = union(seg(5, 5, 15, 15, 2.2), seg(15, 5, 5, 15, 2.2))
small_cross = union(seg(6.8, 6.8, 13.2, 13.2, 2), seg(13.2, 6.8, 6.8, 13.2, 2))
draw('user_center/cancel', 20, 20, [(ring(10, 10, 8, 9.8), TEXT), (small_cross, TEXT)])

# Retry: an arc of three quarters with an arrow head at its end.
def arc(x, y):
    r = math.hypot(x - 10, y - 10)
    if not 6.2 <= r <= 8.2: return False
    a = math.degrees(math.atan2(y - 10, x - 10))
    return not (-90 < a < -20)
head = polygon([(13.5, 1.2), (19, 5.6), (12.5, 8.6)])
draw('user_center/refresh', 20, 20, [(union(arc, head), WHITE)])

draw('user_center/me_icon_close_1', 20, 20, [(cross, TEXT)])
draw('user_center/me_icon_close_2', 20, 20, [(cross, WHITE)])

# Share to Moments: a green pill with the shutter and, beside it, a share arrow leaving a tray.
def pill_share(fill):
    small = lambda x, y: shutter((x - 52) * 50 / 30 + 25, (y - 20) * 50 / 30 + 25)
    tray = union(seg(80, 20, 80, 30, 2.2), seg(80, 30, 96, 30, 2.2), seg(96, 30, 96, 20, 2.2))
    arrow = union(seg(88, 25, 88, 11, 2.2), seg(88, 10, 83, 15, 2.2), seg(88, 10, 93, 15, 2.2))
    return [(rrect(0.5, 0.5, 139.5, 39.5, 19.5), fill), (small, WHITE), (union(tray, arrow), WHITE)]
draw('user_center/btn_ulshare_pyq1', 140, 40, pill_share(GREEN))
draw('user_center/btn_ulshare_pyq2', 140, 40, pill_share(rgb('2f8c29')))

# --- Style and gender control: 44 x 44 bar buttons in white (dimmed when pressed): a grid of nine squares, a list
# of three rows, three dots for the gender menu; and the gender menu's "all" sign (30 x 30, the two signs joined).

grid = union(*[rrect(12 + 7.5 * i, 12 + 7.5 * j, 17.5 + 7.5 * i, 17.5 + 7.5 * j, 1)
               for i in range(3) for j in range(3)])
rows = union(*[union(rrect(12, 13 + 7.5 * j, 16, 17 + 7.5 * j, 1),
                     rrect(18.5, 13.6 + 7.5 * j, 32, 16.4 + 7.5 * j, 1)) for j in range(3)])
more = union(circle(14.5, 22, 2.3), circle(22, 22, 2.3), circle(29.5, 22, 2.3))
for suffix, colour in (('1', WHITE), ('2', grey(255, 0.55))):
    draw('buttons/nav_btn_grid_' + suffix, 44, 44, [(grid, colour)])
    draw('buttons/nav_btn_list_' + suffix, 44, 44, [(rows, colour)])
    draw('buttons/nav_btn_more_' + suffix, 44, 44, [(more, colour)])

# The neighbour page's first style button, before any style was chosen: four squares (44 x 44, white, dimmed when
# pressed).
squares = union(*[rrect(12 + 11 * i, 12 + 11 * j, 21 + 11 * i, 21 + 11 * j, 1.5) for i in range(2) for j in range(2)])
draw('buttons/grid_style', 44, 44, [(squares, WHITE)])
draw('buttons/grid_style_h', 44, 44, [(squares, grey(255, 0.55))])

both = union(ring(14, 16, 5.8, 8.2), seg(19.5, 10.5, 25.5, 4.5, 2.4), seg(20, 4.5, 25.5, 4.5, 2.4),
             seg(25.5, 4.5, 25.5, 10, 2.4), seg(14, 24, 14, 29, 2.4), seg(10.5, 26.8, 17.5, 26.8, 2.4))
draw('nearby/sex_bigicon_all_1', 30, 30, [(both, grey(150))])
draw('nearby/sex_bigicon_all_2', 30, 30, [(both, ACCENT)])

# --- Popular lists: the "hot" badge at the top right of a snapshot, a flame on an accent corner ribbon; big
# (40 x 40) on list rows, small (22 x 22) on grid tiles.
def badge(size):
    s = size / 40.0
    corner = polygon([(0, 0), (size, 0), (size, size)])
    def flame(x, y):
        u, v = x / s, y / s
        body = (u - 28) ** 2 / 36 + (v - 14.5) ** 2 / 30 <= 1 and v >= 10.5
        tip = polygon([(22.5, 14), (33.5, 14), (30.5, 4)])(u, v)
        return body or tip
    inner = lambda x, y: (x / s - 28) ** 2 / 6 + (y / s - 15.5) ** 2 / 8 <= 1
    return [(corner, ACCENT), (flame, WHITE), (inner, rgb('ffd04a'))]
draw('nearby/pic_iconbig_hot', 40, 40, badge(40))
draw('nearby/pic_iconsmall_hot', 22, 22, badge(22))

# --- Menu row: the opening arrow at the right of the row, a grey chevron (8 x 13).
chevron = union(seg(1.5, 1.5, 6.5, 6.5, 1.8), seg(6.5, 6.5, 1.5, 11.5, 1.8))
draw('discovering/find_icon_open_1', 8, 13, [(chevron, grey(102))])

# --- Home pager: the logo in the bar's middle (white on the accent bar), the search button (44 x 44, white,
# dimmed when pressed), and the followed feed's empty page: a 90 x 90 picture of two people in the hint grey and
# the 20 x 20 magnifier on the blue "view more" button.

play_box = minus(rrect(1, 1, 27, 27, 6), polygon([(10.5, 8), (20.5, 14), (10.5, 20)]))
lines = union(rrect(33, 6, 69, 12, 3), rrect(33, 16, 57, 22, 3))
draw('nav_icon_logo_1', 70, 28, [(union(play_box, lines), WHITE)])

lens = union(ring(20, 20, 6.2, 8.4), seg(26.2, 26.2, 31.5, 31.5, 3.2))
for suffix, colour in (('1', WHITE), ('2', grey(255, 0.55))):
    draw('nav_btn_find_' + suffix, 44, 44, [(lens, colour)])

def someone(cx, cy, s):
    head = circle(cx, cy - 11 * s, 9 * s)
    body = minus(circle(cx, cy + 17 * s, 17 * s), rect(0, cy + 17 * s, 200, 200))
    return union(head, body)
HINT = grey(102)
draw('empty_attention_tip', 90, 90, [(someone(33, 44, 1.0), grey(80)), (someone(55, 48, 1.15), HINT),
                                     (circle(72, 26, 10), ACCENT),
                                     (union(seg(72, 20.5, 72, 31.5, 2.6), seg(66.5, 26, 77.5, 26, 2.6)), WHITE)])

draw('me_icon_find_1', 20, 20, [(union(ring(8.5, 8.5, 4.6, 6.6), seg(13.3, 13.3, 17.5, 17.5, 2.6)), WHITE)])
# --- Campaigns: the theme picture shown until a theme's own arrives (a 320 x 100 JPEG: a dark card with a faint
# picture sign), the join button's blue background (195 x 42) and its plus (16 x 16), and the banner's close button
# (a white cross in a dark disc, 24 x 24).
import subprocess

def jpeg(path, w, h, layers, background):
    for scale, suffix in artwork.SCALES:
        W, H, pix = artwork.render(w, h, scale, layers, 2)
        flat = [artwork.over((*background, 1.0), tuple(v / 255 for v in p)) if p[3] else (*background, 1.0)
                for p in pix]
        ppm = b'P6\n%d %d\n255\n' % (W, H) + bytes(int(round(v * 255)) for p in flat for v in p[:3])
        full = os.path.join(sys.argv[1], artwork.scaled_path(path, suffix))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(subprocess.run(['cjpeg', '-quality', '90'], input=ppm, stdout=subprocess.PIPE,
                                   check=True).stdout)

frame = minus(rrect(138, 30, 182, 70, 4), rrect(140.5, 32.5, 179.5, 67.5, 2.5))
hills = polygon([(142, 66), (155, 48), (163, 58), (168, 52), (178, 66)])
jpeg('huodong_bg_1.jpg', 320, 100, [(frame, grey(82)), (hills, grey(82)), (circle(170, 41, 3.5), grey(82))],
     (48 / 255, 48 / 255, 48 / 255))

BLUE = rgb('27a1e7')
draw('huodong_btnbg_blue_1', 195, 42, [(rrect(0.5, 0.5, 194.5, 41.5, 5), BLUE)])
draw('huodong_icon_add_1', 16, 16, [(union(seg(8, 2.5, 8, 13.5, 2.2), seg(2.5, 8, 13.5, 8, 2.2)), WHITE)])
cross = union(seg(8, 8, 16, 16, 2), seg(16, 8, 8, 16, 2))
draw('campaign/close', 24, 24, [(circle(12, 12, 10), grey(0, 0.45)), (cross, WHITE)])
# --- More menu: the three rows' round 39-point icons (encounters: two overlapping speech bubbles on teal; popular:
# a flame on the accent red; nearby: a map pin on blue), the encounter list's "new selection" bar button (two
# white arrows turning round, 44 x 44, dimmed when pressed) and the user tile's 12-point gender sign.
roundel = circle(19.5, 19.5, 19)
bubbles = union(rrect(8, 10, 24, 21, 4), polygon([(11, 20), (15, 20), (10, 25)]),
                rrect(16, 17, 31, 28, 4), polygon([(27, 27), (23, 27), (29, 31)]))
bubble_gap = rrect(14.8, 15.8, 32.2, 29.2, 5)
draw('discovering/find_icon_tag_b', 39, 39,
     [(roundel, rgb('2bb5a8')), (rrect(8, 10, 24, 21, 4), WHITE),
      (polygon([(11, 20), (15, 20), (10, 25)]), WHITE), (bubble_gap, rgb('2bb5a8')),
      (union(rrect(16, 17, 31, 28, 4), polygon([(27, 27), (23, 27), (29, 31)])), WHITE)])
def big_flame(x, y):
    body = (x - 19.5) ** 2 / 49 + (y - 23) ** 2 / 56 <= 1 and y >= 18
    tip = polygon([(12.7, 21), (26.3, 21), (21, 7), (19, 13), (16, 10)])(x, y)
    return body or tip
draw('discovering/find_icon_tag_c', 39, 39,
     [(roundel, ACCENT), (big_flame, WHITE),
      (lambda x, y: (x - 19.5) ** 2 / 9 + (y - 25) ** 2 / 16 <= 1, rgb('ffd04a'))])
pin = union(circle(19.5, 16, 8), polygon([(12.6, 19.5), (26.4, 19.5), (19.5, 31)]))
draw('discovering/find_icon_tag_a', 39, 39,
     [(roundel, rgb('3d8fe0')), (pin, WHITE), (circle(19.5, 16, 3.2), rgb('3d8fe0'))])

def turn(x, y):
    r = math.hypot(x - 22, y - 22)
    if not 7 <= r <= 9.2: return False
    a = math.degrees(math.atan2(y - 22, x - 22))
    return not (-40 < a < 0 or 140 < a < 180)
heads = union(polygon([(26.5, 13), (33.5, 16.5), (29.5, 21.5)]), polygon([(17.5, 31), (10.5, 27.5), (14.5, 22.5)]))
for suffix, colour in (('1', WHITE), ('2', grey(255, 0.55))):
    draw('discovering/nav_btn_change_' + suffix, 44, 44, [(union(turn, heads), colour)])

mars = union(ring(5, 7, 2.6, 3.8), seg(7.3, 4.7, 10.5, 1.5, 1.3), seg(7, 1.5, 10.5, 1.5, 1.3),
             seg(10.5, 1.5, 10.5, 5, 1.3))
draw('Male', 12, 12, [(mars, rgb('5aa9f0'))])

# --- Video card: the page's background (a dark screen with faint radar rings about the card), the blue seek button (246
# x 43) and its paper plane, the big add button (240 x 240; a dashed ring and a plus above the prompt, grey, accent when
# pressed), the white card (246 x 324, its two buttons below a rule) with the change and delete icons (16 x 16), and the
# two help pages for each screen height: a dark veil with a lit hole over what to tap next, a ring round the hole and a
# pointing arrow.

def paint_cover(path, w, h, layers, background=(0, 0, 0, 0)):
    """Like artwork.draw, for big pictures: layers are (cover(x, y, scale) -> 0..1, colour) pairs, one sample a
    pixel at its centre."""
    for scale, suffix in artwork.SCALES:
        W, H = int(w * scale), int(h * scale)
        pix = []
        for j in range(H):
            y = (j + 0.5) / scale
            for i in range(W):
                x = (i + 0.5) / scale
                px = background
                for cover, (r, g, b, a) in layers:
                    c = cover(x, y, scale)
                    if c > 0:
                        px = artwork.over(px, (r, g, b, a * c))
                pix.append(tuple(int(round(v * 255)) for v in px))
        png(artwork.scaled_path(path, suffix), W, H, pix)

def shape_cover(shape):
    return lambda x, y, scale: 1.0 if shape(x, y) else 0.0

def card_background(height):
    centre = (160, 64 + 26 + 162)
    def glow(x, y, scale):
        d = math.hypot(x - centre[0], y - centre[1])
        return max(0.0, 1 - d / 420) * 0.55
    rings = [artwork.ring_cover(centre[0], centre[1], r, 0.6) for r in (140, 200, 260, 320)]
    return [(glow, rgb('1f3346'))] + [(ring_, grey(255, 0.05)) for ring_ in rings]
paint_cover('discovering/find_bg.png', 320, 568, card_background(568), grey(28))

BLUE_BUTTON = rgb('2a8fd8')
draw('discovering/find_btn_blue_1', 246, 43, [(rrect(0.5, 0.5, 245.5, 42.5, 6), BLUE_BUTTON),
                                              (rect(2, 40, 244, 42.5), rgb('2275b2'))])
plane = polygon([(1.5, 9.5), (18.5, 2), (12.5, 18), (9.5, 11.5)])
plane_fold = polygon([(9.5, 11.5), (18.5, 2), (8.5, 16.5)])
draw('discovering/find_icon_plane_1', 20, 20, [(plane, WHITE), (plane_fold, grey(220))])

def big_add(colour):
    # The ring keeps to the upper part: the prompt lies over the bottom 40 points.
    def dashed(x, y):
        r = math.hypot(x - 120, y - 100)
        if not 84 <= r <= 88: return False
        a = (math.degrees(math.atan2(y - 100, x - 120)) + 360) % 15
        return a < 9
    cross = union(rrect(116, 66, 124, 134, 3), rrect(86, 96, 154, 104, 3))
    return [(circle(120, 100, 83), grey(255, 0.04)), (dashed, colour), (cross, colour)]
draw('discovering/find_icon_bigadd_1', 240, 240, big_add(grey(150)))
draw('discovering/find_icon_bigadd_2', 240, 240, big_add(ACCENT))

CARD_LINE = grey(222)
draw('discovering/find_bg_video_1', 246, 324,
     [(rrect(0, 0, 246, 324, 6), WHITE), (rect(0, 284.5, 246, 285.5), CARD_LINE),
      (rect(120.5, 292, 121.5, 316), CARD_LINE)])
GREY_ICON = grey(102)
def arc_between(cx, cy, r0, r1, a0, a1):
    def f(x, y):
        r = math.hypot(x - cx, y - cy)
        if not r0 <= r <= r1: return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return a0 <= a <= a1
    return f
update = union(arc_between(8, 8, 4.6, 6.2, 200, 340), polygon([(12.5, 3.2), (15.2, 8), (10, 8)]),
               arc_between(8, 8, 4.6, 6.2, 20, 160), polygon([(3.5, 12.8), (0.8, 8), (6, 8)]))
draw('discovering/find_icon_update_1', 16, 16, [(update, GREY_ICON)])
draw('discovering/find_icon_delete_1', 16, 16, [(bin_, GREY_ICON)])

def help_page(height, spot):
    """The veil with a lit hole round spot (cx, cy, rx, ry, corner), a white ring and an arrow pointing at it from
    below or above."""
    cx, cy, rx, ry, corner = spot
    hole = rrect(cx - rx, cy - ry, cx + rx, cy + ry, corner)
    edge = minus(rrect(cx - rx - 3, cy - ry - 3, cx + rx + 3, cy + ry + 3, corner + 3), hole)
    veil = lambda x, y, scale: 0.0 if hole(x, y) else 1.0
    below = cy + ry + 60 < height
    tip = cy + ry + 14 if below else cy - ry - 14
    tail = tip + 60 if below else tip - 60
    dy = 14 if below else -14
    arrow = artwork.stroke_cover([(cx, tail, cx, tip), (cx, tip, cx - 12, tip + dy), (cx, tip, cx + 12, tip + dy)],
                                 2.2)
    dots = [artwork.disc_cover(cx - 16 + 16 * k, tail + (18 if below else -18), 3.2) for k in range(3)]
    return [(veil, grey(0)), (shape_cover(edge), WHITE), (arrow, WHITE)] + [(d, WHITE) for d in dots]

for folder, height in (('guide568h', 568), ('guide', 480)):
    seek_y = 64 + 350 + (height - 456) * 0.5
    paint_cover(folder + '/teaching_2_1.png', 320, height, help_page(height, (160, 64 + 162, 122, 116, 24)))
    paint_cover(folder + '/teaching_2_2.png', 320, height, help_page(height, (160, seek_y + 21.5, 128, 27, 9)))

# --- Encounter game (on the video card's background, with its blue button for "start again"): the card's small
# location pin (9 x 12, hint grey), the like (a pink heart outline, filled once liked), chat (a pink speech bubble)
# and report (a grey flag) icons (16 x 16) and the white background of the like and chat buttons (115 x 43).
small_pin = union(circle(4.5, 4.5, 4.2), polygon([(1, 6.4), (8, 6.4), (4.5, 11.8)]))
draw('discovering/find_icon_smalllbs_1', 9, 12, [(minus(small_pin, circle(4.5, 4.5, 1.6)), grey(102))])

draw('discovering/find_icon_like_1', 16, 16, [(minus(heart(8, 8, 15), heart(8, 8.1, 10.6)), PINK)])
draw('discovering/find_icon_like_2', 16, 16, [(heart(8, 8, 15), PINK)])
talk = union(rrect(1, 2, 15, 12, 3), polygon([(4, 11), (8, 11), (3.5, 15)]))
draw('discovering/find_icon_talk_1', 16, 16,
     [(talk, PINK), (union(circle(5, 7, 1.1), circle(8, 7, 1.1), circle(11, 7, 1.1)), WHITE)])
flag = union(seg(3, 1.5, 3, 14.5, 1.6), polygon([(3.5, 2), (13.5, 2), (11, 5.5), (13.5, 9), (3.5, 9)]))
draw('discovering/find_icon_report_1', 16, 16, [(flag, grey(102))])

draw('discovering/find_btn_bg_1', 115, 43, [(rrect(0.5, 0.5, 114.5, 42.5, 4), WHITE)])
