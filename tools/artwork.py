# Shared by the scripts that draw the app's small pictures (python3, no other modules): a PNG writer and shapes
# rendered with supersampled coverage. Shapes are functions (x, y) -> bool in points; colours are (r, g, b, a)
# floats.
import math, os, struct, zlib

def writer(root):
    """Answers png(path, w, h, pixels): writes an RGBA picture of 8-bit (r, g, b, a) tuples below root."""
    def png(path, w, h, pix):
        raw = b''.join(b'\x00' + bytes(v for p in pix[y*w:(y+1)*w] for v in p) for y in range(h))
        def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
        data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) \
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(data)
    return png

def over(dst, src):
    sr, sg, sb, sa = src
    dr, dg, db, da = dst
    a = sa + da * (1 - sa)
    if a <= 0: return (0, 0, 0, 0)
    f = lambda s, d: (s * sa + d * da * (1 - sa)) / a
    return (f(sr, dr), f(sg, dg), f(sb, db), a)

def render(w, h, scale, layers, ss=3):
    """layers: (shape, colour) pairs drawn in order over a w x h point picture; answers (W, H, pixels) at scale."""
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

def rrect(x0, y0, x1, y1, r):
    def f(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1: return False
        cx = min(max(x, x0 + r), x1 - r); cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return f

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def seg(ax, ay, bx, by, width):
    def f(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return f

def union(*fs): return lambda x, y: any(f(x, y) for f in fs)

def grey(v, a=1.0): return (v / 255, v / 255, v / 255, a)
def rgb(h, a=1.0): return (int(h[0:2], 16) / 255, int(h[2:4], 16) / 255, int(h[4:6], 16) / 255, a)

# Analytic coverage, for thin strokes that supersampling would leave ragged: functions (x, y, scale) -> 0..1 in
# points, antialiased over one pixel at the scale.
def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)

def cover_of(distance, half, scale):
    return max(0.0, min(1.0, (half - distance) * scale + 0.5))

def stroke_cover(segments, half):
    """Round-capped strokes of the given half width along (ax, ay, bx, by) segments."""
    return lambda x, y, scale: cover_of(min(segment_distance(x, y, *s) for s in segments), half, scale)

def ring_cover(cx, cy, radius, half):
    """A circle's outline, a stroke of the given half width."""
    return lambda x, y, scale: cover_of(abs(math.hypot(x - cx, y - cy) - radius), half, scale)

def disc_cover(cx, cy, radius):
    return lambda x, y, scale: cover_of(math.hypot(x - cx, y - cy) - radius, 0, scale)

# Every picture is written at scale 1 ("name.png") and 2 ("name@2x.png").
SCALES = ((1, ''), (2, '@2x'))

def scaled_path(path, suffix):
    base, ext = os.path.splitext(path)
    return base + suffix + ext

def draw(png, path, w, h, layers, ss=3):
    """Renders the layers over a w x h point picture (see render) at both scales."""
    for scale, suffix in SCALES:
        W, H, pix = render(w, h, scale, layers, ss)
        png(scaled_path(path, suffix), W, H, pix)

def paint(png, path, w, h, colour_at):
    """A w x h point picture at both scales, each pixel the 8-bit colour_at(x, y) of its top-left corner in points
    (no supersampling)."""
    for scale, suffix in SCALES:
        W, H = int(w * scale), int(h * scale)
        png(scaled_path(path, suffix), W, H, [colour_at(x / scale, y / scale) for y in range(H) for x in range(W)])
