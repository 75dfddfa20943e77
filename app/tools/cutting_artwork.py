# Draws the cutting screen's pictures into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 app/tools/cutting_artwork.py resources
# camera/video_btn_sound_on.png and camera/video_btn_sound_off.png: a white loudspeaker on a dark translucent disc,
# 40 x 40 points, with two sound waves, or with a cross where the waves were. camera/video_icon_left.png and
# camera/video_icon_right.png: a white arrowhead pointing left or right, 10 x 11 points, for the window's handles.
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])

WHITE = (1.0, 1.0, 1.0, 1.0)
DISC = (0.0, 0.0, 0.0, 0.45)

def polygon(points):
    def inside(x, y):
        n, hit = len(points), False
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    return inside

def arc(cx, cy, r, width, half_angle):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        return abs(d - r) <= width / 2 and x > cx and abs(math.atan2(y - cy, x - cx)) <= half_angle
    return inside

speaker = polygon([(11, 16.5), (15.5, 16.5), (21, 11.5), (21, 28.5), (15.5, 23.5), (11, 23.5)])
waves = artwork.union(arc(21, 20, 4.5, 1.8, 0.8), arc(21, 20, 8.5, 1.8, 0.8))
cross = artwork.union(artwork.seg(24.5, 16.5, 31.5, 23.5, 1.8), artwork.seg(31.5, 16.5, 24.5, 23.5, 1.8))

def draw(path, w, h, layers):
    artwork.draw(png, path, w, h, layers)

draw('camera/video_btn_sound_on.png', 40, 40,
     [(artwork.circle(20, 20, 19), DISC), (speaker, WHITE), (waves, WHITE)])
draw('camera/video_btn_sound_off.png', 40, 40,
     [(artwork.circle(20, 20, 19), DISC), (speaker, WHITE), (cross, WHITE)])
draw('camera/video_icon_left.png', 10, 11, [(polygon([(8.5, 1), (8.5, 10), (1.5, 5.5)]), WHITE)])
draw('camera/video_icon_right.png', 10, 11, [(polygon([(1.5, 1), (1.5, 10), (8.5, 5.5)]), WHITE)])
