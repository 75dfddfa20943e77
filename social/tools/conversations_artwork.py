# Draws the pictures of the conversation lists and the message screen into the app's resources, at scale 1
# ("name.png") and 2 ("name@2x.png") (python3, no other modules):
#   python3 social/tools/conversations_artwork.py resources
# Colours are the start-up palette's: accent 254,85,65; the bar buttons are white, faded while pressed.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import circle, rect, seg, union, rgb, grey
png = artwork.writer(sys.argv[1])

WHITE = grey(255)
ACCENT = rgb('fe5541')

def minus(a, b): return lambda x, y: a(x, y) and not b(x, y)

# A head over rounded shoulders, centred at cx, the shoulders' bottom at bottom.
def person(cx, top, head, bottom):
    shoulders = circle(cx, bottom, head * 2.1)
    return union(circle(cx, top + head, head), minus(shoulders, rect(0, bottom, 100, 100)))

# The invitation row's avatar (45 x 45): two people on an accent disc, the one behind smaller.
behind = person(28, 10, 5, 33)
front = person(19, 12, 6.2, 36)
gap = person(19, 12, 7.6, 36.5)
draw_layers = [(circle(22.5, 22.5, 22.5), ACCENT), (minus(behind, gap), grey(255, 0.7)), (front, WHITE)]
artwork.draw(png, 'change_icon_avatar.png', 45, 45, draw_layers)

# The message screen's add-contact button (44 x 44): a person with a plus beside it.
add = union(person(18.5, 12, 4.6, 31), seg(29, 15.5, 29, 24.5, 2.2), seg(24.5, 20, 33.5, 20, 2.2))
for suffix, colour in (('1', WHITE), ('2', grey(255, 0.55))):
    artwork.draw(png, 'buttons/nav_btn_add_' + suffix + '.png', 44, 44, [(add, colour)])
