# Draws the named pictures of the gender chooser, the seeking effect, the pull-to-refresh arrow and the snapshot
# play button into the app's resources, each at scale 1 ("name.png") and 2 ("name@2x.png") (python3, no other
# modules):
#   python3 widgets/tools/widget_artwork.py resources
import zlib, struct, os, math, sys
root = sys.argv[1]

def png(path, w, h, pix):
    raw = b''.join(b'\x00' + bytes(v for p in pix[y*w:(y+1)*w] for v in p) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) \
        + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    open(full, 'wb').write(data)

def over(dst, src):
    sr, sg, sb, sa = src
    dr, dg, db, da = dst
    a = sa + da * (1 - sa)
    if a <= 0: return (0, 0, 0, 0)
    f = lambda s, d: (s * sa + d * da * (1 - sa)) / a
    return (f(sr, dr), f(sg, dg), f(sb, db), a)

def render(w, h, scale, layers, ss=3):
    # layers: (coverage_fn(x, y) -> bool in points, (r, g, b, a) floats); the picture is w x h points.
    W, H = int(w * scale), int(h * scale)
    out = []
    for y in range(H):
        for x in range(W):
            px = (0.0, 0.0, 0.0, 0.0)
            for inside, color in layers:
                n = 0
                for sy in range(ss):
                    for sx in range(ss):
                        if inside((x + (sx + 0.5) / ss) / scale, (y + (sy + 0.5) / ss) / scale): n += 1
                if n:
                    r, g, b, a = color
                    px = over(px, (r, g, b, a * n / (ss * ss)))
            out.append(tuple(int(round(v * 255)) for v in px))
    return W, H, out

def picture(name, w, h, layers):
    for scale, suffix in ((1, ''), (2, '@2x')):
        W, H, pix = render(w, h, scale, layers)
        png(name + suffix + '.png', W, H, pix)

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1

def seg(ax, ay, bx, by, width):
    def f(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return f

def union(*fs): return lambda x, y: any(f(x, y) for f in fs)
def minus(f, g): return lambda x, y: f(x, y) and not g(x, y)

def grey(v, a=1.0): return (v / 255, v / 255, v / 255, a)
def rgb(h, a=1.0): return (int(h[0:2], 16) / 255, int(h[2:4], 16) / 255, int(h[4:6], 16) / 255, a)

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
