# Draws the pictures of the about screen into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 social/tools/about_artwork.py resources
# about/launcher_icon.png: the app's icon (80 x 80), the red rounded tile with a white play mark of the sign-in logo.
# about/flash_logo_divuz_1.png: the word mark "KEMMO" in white strokes (160 x 32), shown scaled to fit on the dark
# page.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, ring, seg, union, rgb, grey
png = artwork.writer(sys.argv[1])

WHITE = grey(255)
ACCENT = rgb('fe5541')
PRESSED = rgb('e34c3b')

# The icon: a tile with a slightly darker lower edge and a play mark a little right of centre.
artwork.draw(png, 'about/launcher_icon.png', 80, 80, [
    (rrect(2, 2, 78, 78, 18), PRESSED),
    (rrect(2, 2, 78, 76, 18), ACCENT),
    (lambda x, y: x >= 31 and abs(y - 39) <= (60 - x) * 0.62, WHITE)])

# The word mark: five letters of 5-point strokes, 24 points wide, 8 apart, between y = 4 and 28.
W = 5
def letter_k(x0):
    return union(seg(x0 + 2, 4, x0 + 2, 28, W), seg(x0 + 3, 17, x0 + 21, 4, W), seg(x0 + 9, 13, x0 + 21, 28, W))
def letter_e(x0):
    return union(seg(x0 + 2, 4, x0 + 2, 28, W), seg(x0 + 2, 4, x0 + 20, 4, W), seg(x0 + 2, 16, x0 + 17, 16, W),
                 seg(x0 + 2, 28, x0 + 20, 28, W))
def letter_m(x0):
    return union(seg(x0 + 2, 28, x0 + 2, 4, W), seg(x0 + 2, 4, x0 + 12, 19, W), seg(x0 + 12, 19, x0 + 22, 4, W),
                 seg(x0 + 22, 4, x0 + 22, 28, W))
def letter_o(x0):
    return ring(x0 + 12, 16, 7.5, 12.5)

mark = union(letter_k(4), letter_e(36), letter_m(66), letter_m(98), letter_o(130))
artwork.draw(png, 'about/flash_logo_divuz_1.png', 160, 32, [(mark, WHITE)])
