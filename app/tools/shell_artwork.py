# Draws the navigation bar's background for systems before 7.0 into the app's resources, at scale 1 ("name.png")
# and 2 ("name@2x.png") (python3, no other modules):
#   python3 app/tools/shell_artwork.py resources
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])

# Bar background (4 x 44 points, stretched right of a 1-point left cap): the accent red (254, 85, 65) with a
# lighter line at the top and a darker one at the bottom, as the bar tint colour looks on later systems.
def bar(x, y):
    if y >= 43: return (227, 76, 59, 255)
    if y < 1: return (255, 110, 92, 255)
    return (254, 85, 65, 255)

artwork.paint(png, 'nav_top_bgi4_1.png', 4, 44, bar)
