# Draws the pictures of the chat cells into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 social/tools/chat_artwork.py resources
# The bubbles are stretched by the cells: the user's (blue, grey in a first chat) from a left cap of 8 points, the
# peer's (white) from a left cap of 30, both from a top cap of 28; each tail points at its avatar within the top
# cap, and the stretched row and column cross only the flat middle of the body.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, rect, seg, union, rgb, grey
png = artwork.writer(sys.argv[1])

WHITE = grey(255)
ACCENT = rgb('fe5541')
BLUE = rgb('27a1e7')

def draw(name, w, h, layers):
    artwork.draw(png, name, w, h, layers)

def polygon(*pts):
    def f(x, y):
        inside = False
        n = len(pts)
        for i in range(n):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside
    return f

# The user's bubble (22 x 36): the body on the left, the tail on the right at the avatar's height.
def mine_bubble(name, colour):
    body = rrect(0.5, 0.5, 14.5, 35.5, 6)
    tail = polygon((13, 11), (21.5, 14.5), (13, 21))
    draw(name, 22, 36, [(union(body, tail), colour)])

mine_bubble('message_bg_blue_1.png', BLUE)
mine_bubble('message_bg_gary_1.png', grey(96))

# The peer's bubble (38 x 36): the tail on the left, the body from 8 points on.
draw('message_bg_white_1.png', 38, 36, [
    (union(rrect(7.5, 0.5, 37.5, 35.5, 6), polygon((9, 11), (0.5, 14.5), (9, 21))), grey(246)),
])

# The failed icon (22 x 22): a white exclamation mark on an accent disc.
draw('talk_icon_failure_2.png', 22, 22, [
    (circle(11, 11, 10.5), ACCENT),
    (seg(11, 5.5, 11, 12.5, 2.6), WHITE),
    (circle(11, 16.2, 1.5), WHITE),
])

# The failed video (46 x 20): a light grey camera, struck through in the accent colour.
draw('talk_icon_video_1.png', 46, 20, [
    (union(rrect(9, 4, 29, 16, 2.5), polygon((28, 10), (37, 4.5), (37, 15.5))), grey(190)),
    (seg(11, 17.5, 35, 2.5, 2.4), grey(42)),
    (seg(11, 17.5, 35, 2.5, 1.4), ACCENT),
])
