# Draws the pictures of the user centres into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3; the default theme picture is JPEG, encoded by cjpeg from libjpeg-turbo's tools):
#   python3 social/tools/usercenter_artwork.py resources
# The style switch's list and grid icons (22 x 22; grey, and accent when chosen), the profile editor's bar button
# (44 x 44), the default head (55 x 55) and the default theme picture (320 x 320, a dusk over the sea). Colours are
# the start-up palette's: page 35,35,35, cells 42,42,42, secondary text 178,178,178, accent 254,85,65.
import math, os, subprocess, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, rect, seg, union, rgb, grey
root = sys.argv[1]
png = artwork.writer(root)

WHITE = grey(255)
ACCENT = rgb('fe5541')
IDLE = grey(150)

def draw(name, w, h, layers):
    artwork.draw(png, name, w, h, layers)

# Style switch: three rows of a dot and a bar (list), nine tiles (grid).
rows = union(*[union(rrect(2, 3.5 + 6 * j, 5, 6.5 + 6 * j, 1), rrect(7, 3.5 + 6 * j, 20, 6.5 + 6 * j, 1))
               for j in range(3)])
tiles = union(*[rrect(2 + 6.5 * i, 2 + 6.5 * j, 7 + 6.5 * i, 7 + 6.5 * j, 1) for i in range(3) for j in range(3)])
for suffix, colour in (('1', IDLE), ('2', ACCENT)):
    draw('buttons/me_icon_list_%s.png' % suffix, 22, 22, [(rows, colour)])
    draw('buttons/me_icon_grid_%s.png' % suffix, 22, 22, [(tiles, colour)])

# The profile editor's bar button: a pencil over a short line.
pencil = union(seg(15, 29, 27, 17, 4.2), seg(27.8, 16.2, 30.2, 13.8, 4.2), seg(12.5, 31.5, 14.2, 29.8, 2))
base = rrect(12, 32.5, 32, 34, 0.75)
for suffix, colour in (('1', WHITE), ('2', grey(255, 0.55))):
    draw('user_center/nav_btn_editor_%s.png' % suffix, 44, 44, [(pencil, colour), (base, colour)])

# The default head: a white head and shoulders on a grey disc.
def inside_disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r
shoulders = lambda x, y: inside_disc(27.5, 27.5, 27.5)(x, y) and ((x - 27.5) / 17) ** 2 + ((y - 50) / 14) ** 2 <= 1
draw('user_center/head_male.png', 55, 55, [(circle(27.5, 27.5, 27.5), grey(120)), (circle(27.5, 21, 9.5), WHITE),
                                           (shoulders, WHITE)])

# The default theme: a dusk sky from warm to deep blue, a low sun, and sea bands below the horizon.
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

def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))

TOP, GLOW, SEA_NEAR, SEA_FAR = (32, 40, 82), (242, 150, 92), (18, 34, 60), (60, 70, 104)
HORIZON = 196

def dusk(x, y):
    if y < HORIZON:
        colour = mix(TOP, GLOW, (y / HORIZON) ** 1.6)
        d = math.hypot(x - 214, y - HORIZON + 8)
        colour = mix(colour, (255, 222, 160), max(0.0, 1 - d / 22) if d > 14 else 1.0)
    else:
        t = (y - HORIZON) / (320 - HORIZON)
        colour = mix(SEA_FAR, SEA_NEAR, t)
        shimmer = max(0.0, 1 - abs(x - 214) / (18 + 60 * t)) * (0.5 + 0.5 * math.sin(y * 1.3))
        colour = mix(colour, (250, 170, 110), 0.45 * shimmer * (1 - t))
    return tuple(int(max(0, min(255, c))) for c in colour)

jpeg('user_center/me_pic_bg_1.jpg', 320, 320, dusk)
