# Draws the camera's focus marker pictures into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 app/tools/focus_artwork.py resources
# The marker stretches them: the frame around its centre, the side ticks around their middles, so each picture's
# middle row or column (the last one before its centre) is clear or plain border.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])

MARK = (255, 214, 10, 255)
CLEAR = (0, 0, 0, 0)

# Frame (20 x 20 points): a 1-point square outline.
def frame(x, y):
    return MARK if x < 1 or y < 1 or x >= 19 or y >= 19 else CLEAR

# Ticks on the top and bottom sides (1 x 20 points): 5 points in from each end.
def midx(x, y):
    return MARK if y < 5 or y >= 15 else CLEAR

# Ticks on the left and right sides (20 x 1 points).
def midy(x, y):
    return MARK if x < 5 or x >= 15 else CLEAR

for name, w, h, f in (('focus_frame', 20, 20, frame), ('focus_midx', 1, 20, midx), ('focus_midy', 20, 1, midy)):
    artwork.paint(png, 'camera/' + name + '.png', w, h, f)
