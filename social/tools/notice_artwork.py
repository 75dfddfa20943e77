# Draws the pictures of the notice rows into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 social/tools/notice_artwork.py resources
# notice/default_video.png: the 60 x 60 tile a video's snapshot shows while it loads: a grey tile with a film frame.
# notice/removed_video.png: the tile of a video that is gone: the same frame, dimmed and struck through.
# notice/video_btn_smallplay_1.png: the play mark over a snapshot (28 x 28): a dark translucent disc with a white
# ring and a white triangle.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import rrect, rect, circle, ring, seg, union, grey
png = artwork.writer(sys.argv[1])

TILE = grey(53)
FRAME = grey(102)
DIM = grey(78)
WHITE = grey(255)

# A film frame: an outlined rectangle with sprocket holes along its top and bottom edges, and a play triangle.
def film(colour):
    outline = union(seg(14, 19, 46, 19, 2.5), seg(14, 41, 46, 41, 2.5), seg(14, 19, 14, 41, 2.5),
                    seg(46, 19, 46, 41, 2.5))
    holes = union(*[rect(17 + 6 * i, 21.5, 19.5 + 6 * i, 24) for i in range(5)],
                  *[rect(17 + 6 * i, 36, 19.5 + 6 * i, 38.5) for i in range(5)])
    play = lambda x, y: x >= 26 and abs(y - 30) <= (36 - x) * 0.45
    return [(outline, colour), (holes, colour), (play, colour)]

artwork.draw(png, 'notice/default_video.png', 60, 60, [(rrect(0, 0, 60, 60, 3), TILE)] + film(FRAME))

# Struck through from lower left to upper right, the stroke edged in the tile's grey so it reads over the frame.
artwork.draw(png, 'notice/removed_video.png', 60, 60,
             [(rrect(0, 0, 60, 60, 3), TILE)] + film(DIM) +
             [(seg(12, 48, 48, 12, 6), TILE), (seg(12, 48, 48, 12, 3), FRAME)])

artwork.draw(png, 'notice/video_btn_smallplay_1.png', 28, 28, [
    (circle(14, 14, 13), grey(0, 0.45)),
    (ring(14, 14, 11.6, 13), WHITE),
    (lambda x, y: x >= 10.5 and abs(y - 14) <= (20 - x) * 0.6, WHITE)])
