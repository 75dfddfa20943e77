# Draws the effect thumbnails of the effects screen's strip into the app's resources, at scale 1 ("n.png") and 2
# ("n@2x.png"), 55 x 55 points each (python3, no other modules):
#   python3 app/tools/effect_thumbnails.py resources
# camera/effectPicker/<kind>/<n>.png for the kinds light (8), mask (6), word (8) and filter (9); picture 0 of each
# kind stands for "no effect": plain grey with a slash. The strip shows them in circles.
import colorsys, math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])
SIZE = 55

def rgb(h, s, v):
    return tuple(int(round(c * 255)) for c in colorsys.hsv_to_rgb(h % 1.0, s, v)) + (255,)

def none(x, y):
    # Grey with a slash from the top right to the bottom left.
    return (90, 90, 90, 255) if abs((x + y) - SIZE) < 2.5 else (150, 150, 150, 255)

# The hues of the lights the bundle has (app_bundle.py): amber, violet, rose; the others warm.
LIGHT_HUES = {1: 0.07, 2: 0.70, 3: 0.92}

def light(n):
    # A glow of the light's hue around a spot that moves round the picture with the number.
    a = n * 2 * math.pi / 7
    cx, cy = SIZE / 2 + 14 * math.cos(a), SIZE / 2 + 14 * math.sin(a)
    hue = LIGHT_HUES.get(n, 0.08 + 0.02 * n)
    def f(x, y):
        d = math.hypot(x - cx, y - cy)
        glow = max(0.0, 1 - d / 30)
        return rgb(hue, 0.8 - 0.6 * glow, 0.35 + 0.65 * glow)
    return f

def mask(n):
    # Each mask's picture shows what its name says and what the bundle's mask of that number lays on the movie
    # (app_bundle.py): a border of white and pale grey checks (1, Checks), a vignette darkening to deep blue in
    # curved bands (2, Curves), violet stripes at the left and right edges (3, Stripes), the plum shadows of blinds
    # across the whole picture (4, Blinds), and discs of many colours at the edges over a soft border (5, Confetti);
    # each over a landscape.
    def draw(x, y):
        c = tuple(int(round(v)) for v in landscape(x, y))
        u, v = abs(x - SIZE / 2) / (SIZE / 2), abs(y - SIZE / 2) / (SIZE / 2)
        if n == 1:
            if max(u, v) > 0.55 or math.hypot(u, v) > 0.8:
                return (250, 250, 250, 255) if (int(x / 5.5) + int(y / 5.5)) % 2 == 0 else (175, 175, 185, 255)
            return c + (255,)
        if n == 2:
            r = math.hypot(u, v)
            t = min(1.0, max(0.0, (r - 0.35) / 0.6)) * (0.55 + 0.45 * math.sin(r * 19))
            return tuple(int(round(c[i] * (1 - t * k))) for i, k in enumerate((0.8, 0.75, 0.45))) + (255,)
        if n == 3:
            if u > 0.5:
                s_ = 0.5 + 0.5 * math.sin(2 * math.pi * x / 6)
                return (int(120 + 100 * s_), int(60 + 90 * s_), int(190 + 60 * s_), 255)
            return c + (255,)
        if n == 4:
            slat = max(0.0, math.sin(2 * math.pi * y / 7)) ** 2
            return tuple(int(round(c[i] * (1 - slat * k))) for i, k in enumerate((0.45, 0.55, 0.25))) + (255,)
        # n == 5
        spots = ((7, 8, 0.0), (17, 20, 0.15), (6, 30, 0.33), (14, 44, 0.5), (48, 10, 0.6), (38, 22, 0.75),
                 (49, 33, 0.85), (40, 46, 0.95))
        for sx, sy, hue in spots:
            if math.hypot(x - sx, y - sy) < 3.6:
                return rgb(hue, 0.75, 1.0)
        e = max(u, v)
        t = 0.45 * min(1.0, max(0.0, (e - 0.78) / 0.2))
        return tuple(int(round(c[i] * (1 - t) + 235 * t)) for i in range(3)) + (255,)
    return draw

def word(n):
    # Lines of "text": bars of uneven length on a coloured card.
    hue = 0.9 + 0.05 * n
    def f(x, y):
        row = int((y - 12) / 8)
        if 12 <= y < 44 and (y - 12) % 8 < 4 and 10 <= x < 45 - ((row * 7 + n * 5) % 15):
            return (255, 255, 255, 255)
        return rgb(hue, 0.5, 0.6)
    return f

def landscape(x, y):
    # Sky above, ground below, 0..255.
    base = (0.58, 0.5, 0.95 - y / 120) if y < 30 else (0.3, 0.7, 0.6 - (y - 30) / 150)
    return tuple(255 * c for c in colorsys.hsv_to_rgb(*base))

# Each filter's tint (R, G, B 0..1): the first three those of the bundle's grades (app_bundle.py): warm glow,
# forest green, sweet pink; then blue, warm sun, a film's amber, jade and a cool ice blue.
FILTER_TINTS = {1: (1.0, 0.78, 0.47), 2: (0.35, 0.65, 0.35), 3: (1.0, 0.67, 0.8), 4: (0.4, 0.55, 1.0),
                5: (1.0, 0.62, 0.3), 6: (0.85, 0.65, 0.4), 7: (0.45, 0.85, 0.7), 8: (0.6, 0.85, 1.0)}

def filter_(n):
    # A landscape seen through the filter's tint.
    tint = FILTER_TINTS[n]
    def f(x, y):
        c = landscape(x, y)
        return tuple(min(255, int(round(0.65 * c[i] + 0.35 * 255 * tint[i]))) for i in range(3)) + (255,)
    return f

for kind, count, draw in (('light', 8, light), ('mask', 6, mask), ('word', 8, word), ('filter', 9, filter_)):
    for n in range(count):
        f = none if n == 0 else draw(n)
        for scale, suffix in ((1, ''), (2, '@2x')):
            W = SIZE * scale
            png('camera/effectPicker/%s/%d%s.png' % (kind, n, suffix), W, W,
                [f((x + 0.5) / scale, (y + 0.5) / scale) for y in range(W) for x in range(W)])
