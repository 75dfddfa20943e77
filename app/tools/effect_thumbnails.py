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
    # The bundle's masks: a soft white border (1) and a vignette darkening to deep blue (2), each over a landscape;
    # the others stripes, squares or rings of the mask's hue.
    if n in (1, 2):
        def framed(x, y):
            c = landscape(x, y)
            if n == 1:
                e = max(abs(x - SIZE / 2), abs(y - SIZE / 2)) / (SIZE / 2)
                t = min(1.0, max(0.0, (e - 0.72) / 0.28)) ** 1.5
                return tuple(int(round(c[i] * (1 - t) + (255, 247, 235)[i] * t)) for i in range(3)) + (255,)
            t = min(1.0, max(0.0, (math.hypot(x - SIZE / 2, y - SIZE / 2) / (SIZE / 2) - 0.5) / 0.9)) ** 1.3
            return tuple(int(round(c[i] * (1 - t * k))) for i, k in enumerate((0.75, 0.7, 0.45))) + (255,)
        return framed
    hue = 0.55 + 0.07 * n
    def f(x, y):
        if n % 3 == 1: on = (int(x / 11) + int(y / 11)) % 2 == 0
        elif n % 3 == 2: on = int(math.hypot(x - SIZE / 2, y - SIZE / 2) / 6) % 2 == 0
        else: on = int((x + (y if n > 3 else 0)) / 7) % 2 == 0
        return rgb(hue, 0.6, 0.9 if on else 0.45)
    return f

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
