# Draws the pictures of profile editing into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3; the theme pictures are JPEG, encoded by cjpeg from libjpeg-turbo's tools):
#   python3 social/tools/profile_artwork.py resources
# The gender picker's bar (320 x 45) with its back and confirm buttons (50 x 31), and four background themes
# ("themes/<n>.jpg", 128 x 50) for the theme rows. Colours are the start-up palette's: page 35,35,35, separators
# 26,26,26, cells 42,42,42, accent 254,85,65.
import math, os, subprocess, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, rect, seg, union, rgb, grey
root = sys.argv[1]
png = artwork.writer(root)

LINE = grey(26)
CELL = grey(42)
WHITE = grey(255)
ACCENT = rgb('fe5541')

def draw(name, w, h, layers):
    artwork.draw(png, name + '.png', w, h, layers)

# The bar: cell grey with a separator line at its foot.
draw('CateBackgnd', 320, 45, [(rect(0, 0, 320, 45), CELL), (rect(0, 44, 320, 45), LINE)])

# Back: a rounded button with a white chevron; confirm: an accent button with a white tick.
button = rrect(0.5, 0.5, 49.5, 30.5, 5)
draw('CateBack', 50, 31, [(button, grey(60)), (union(seg(28, 8, 20, 15.5, 2.4), seg(20, 15.5, 28, 23, 2.4)), WHITE)])
draw('CateSelect', 50, 31, [(button, ACCENT), (union(seg(16, 16, 22, 22, 2.4), seg(22, 22, 34, 9, 2.4)), WHITE)])

# Themes: soft diagonal gradients between two colours, with faint light bands.
THEMES = [((24, 44, 84), (79, 148, 205)), ((120, 40, 60), (250, 140, 90)), ((20, 80, 60), (150, 210, 120)),
          ((60, 40, 110), (200, 120, 220))]

def jpeg(path, w, h, colour_at):
    for scale, suffix in artwork.SCALES:
        W, H = int(w * scale), int(h * scale)
        ppm = b'P6\n%d %d\n255\n' % (W, H) + bytes(v for y in range(H) for x in range(W)
                                                   for v in colour_at(x / scale, y / scale))
        full = os.path.join(root, artwork.scaled_path(path, suffix))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(subprocess.run(['cjpeg', '-quality', '90'], input=ppm, stdout=subprocess.PIPE,
                                   check=True).stdout)

for n, (a, b) in enumerate(THEMES):
    def colour_at(x, y, a=a, b=b):
        t = min(1.0, max(0.0, (x / 128 * 0.7 + y / 50 * 0.3)))
        band = 0.08 * (0.5 + 0.5 * math.sin((x + y * 1.5) / 9.0))
        return tuple(int(min(255, (a[i] + (b[i] - a[i]) * t) * (1 + band))) for i in range(3))
    jpeg('themes/%d.jpg' % n, 128, 50, colour_at)
