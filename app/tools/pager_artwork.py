# Draws the background of the pager's title strip into the app's resources, at scale 1 ("name.png") and 2
# ("name@2x.png") (python3, no other modules):
#   python3 app/tools/pager_artwork.py resources
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])

# Title strip (8 x 40 points, stretched between 2-point side caps): the tint grey with a darker line at the bottom
# and a faint lighter one at the top, so the strip stands apart from the bar above and the list below.
def strip(x, y):
    if y >= 39: return (26, 26, 26, 255)
    if y < 1: return (53, 53, 53, 255)
    return (42, 42, 42, 255)

artwork.paint(png, 'nav_bottom_bg_1.png', 8, 40, strip)
