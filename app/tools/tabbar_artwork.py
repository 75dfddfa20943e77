# Draws the main tab bar's item pictures into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 app/tools/tabbar_artwork.py resources
# tabs/nav_icon_home_1.png / _2.png: a house outline, 30 x 30 points; tabs/nav_icon_me_1.png / _2.png: a person's
# head and shoulders, 30 x 30 points; light grey normally (_1), the accent colour when selected (_2).
# tabs/nav_icon_shoot_1.png / _2.png: a 56 x 36 point rounded box in the accent colour (darker when pressed) with a
# white video camera in it.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, rect, seg, union, rgb, grey
png = artwork.writer(sys.argv[1])

NORMAL = grey(178)
SELECTED = rgb('fe5541')
PRESSED = rgb('e34c3b')
WHITE = grey(255)

def draw(name, w, h, layers):
    artwork.draw(png, 'tabs/' + name + '.png', w, h, layers)

# A house: a roof of two strokes over an open box with a door.
house = union(seg(4, 15, 15, 5, 2.2), seg(15, 5, 26, 15, 2.2),
              seg(8, 13, 8, 25, 2.2), seg(22, 13, 22, 25, 2.2), seg(8, 25, 22, 25, 2.2),
              rect(13, 18, 17, 25))

# A person: a ring for the head over the arc of the shoulders, closed by a base line.
def person(x, y):
    head = 4.9 <= ((x - 15) ** 2 + (y - 10) ** 2) ** 0.5 <= 7.1
    shoulders = y <= 26 and 8.7 <= (((x - 15) / 1.15) ** 2 + (y - 28) ** 2) ** 0.5 <= 10.9
    return head or shoulders or seg(4.5, 26, 25.5, 26, 2.2)(x, y)

for suffix, colour in (('1', NORMAL), ('2', SELECTED)):
    draw('nav_icon_home_' + suffix, 30, 30, [(house, colour)])
    draw('nav_icon_me_' + suffix, 30, 30, [(person, colour)])

# The shoot button: a video camera (body and lens) in white on the box.
camera = union(rrect(14, 11, 34, 25, 3), lambda x, y: 35 <= x <= 43 and abs(y - 18) <= 2 + (x - 35) * 0.6)
for suffix, colour in (('1', SELECTED), ('2', PRESSED)):
    draw('nav_icon_shoot_' + suffix, 56, 36, [(rrect(0, 0, 56, 36, 8), colour), (camera, WHITE)])
