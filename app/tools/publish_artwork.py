# Draws the publish screen's and the campaign theme panel's pictures into the app's resources, at scale 1
# ("name.png") and 2 ("name@2x.png") (python3, no other modules):
#   python3 app/tools/publish_artwork.py resources
# camera/nav_btn_back_1.png, _2.png: a left chevron, white and, pressed, grey, on a clear 44 x 44 square.
# user_center/play_d.png: a white play triangle in a translucent dark disc with a white ring, 50 x 50.
# camera/video_share_bg.png: the share box, a rounded 41 x 41 tile (dark grey, a lighter border) that stretches from
# its middle row and column.
# camera/video_snsicon_weibo_1.png, _2.png and camera/video_snsicon_qweibo_1.png, _2.png: 25 x 25 round marks of
# the two share targets, grey while off and in their colours (red, blue) while on.
# camera/video_iconmark_close_1.png, _2.png: a white cross in a dark disc with a white ring, 32 x 32; pressed, grey.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, ring, seg, union, grey, rgb
png = artwork.writer(sys.argv[1])

def draw(path, w, h, layers):
    artwork.draw(png, path, w, h, layers)

chevron = union(seg(26, 13, 17, 22, 3), seg(17, 22, 26, 31, 3))
draw('camera/nav_btn_back_1.png', 44, 44, [(chevron, grey(255))])
draw('camera/nav_btn_back_2.png', 44, 44, [(chevron, grey(140))])

triangle = lambda x, y: 19 <= x <= 35 and abs(y - 25) <= (35 - x) * 0.58
draw('user_center/play_d.png', 50, 50,
     [(circle(25, 25, 22), grey(0, 0.45)), (ring(25, 25, 20.5, 22.5), grey(255)), (triangle, grey(255))])

draw('camera/video_share_bg.png', 41, 41,
     [(rrect(0, 0, 41, 41, 6), grey(70)), (rrect(1, 1, 40, 40, 5), grey(42))])

def mark(colour):
    eye = circle(12.5, 12.5, 3)
    return [(circle(12.5, 12.5, 12), colour), (ring(12.5, 12.5, 6, 8), grey(255)), (eye, grey(255))]
draw('camera/video_snsicon_weibo_1.png', 25, 25, mark(grey(110)))
draw('camera/video_snsicon_weibo_2.png', 25, 25, mark(rgb('e6162d')))
draw('camera/video_snsicon_qweibo_1.png', 25, 25, mark(grey(110)))
draw('camera/video_snsicon_qweibo_2.png', 25, 25, mark(rgb('27a1e7')))


cross = union(seg(11, 11, 21, 21, 2.4), seg(21, 11, 11, 21, 2.4))
for name, tone in (('camera/video_iconmark_close_1.png', 255), ('camera/video_iconmark_close_2.png', 150)):
    draw(name, 32, 32, [(circle(16, 16, 14), grey(20, 0.9)), (ring(16, 16, 12.5, 14.5), grey(tone)),
                        (cross, grey(tone))])
