# Draws the music picker's pictures into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 app/tools/music_picker_artwork.py resources
# camera/close.png and camera/close_h.png: a cross of two round-capped strokes, white and, pressed, a dimmer grey, on
# a clear 22 x 22 point square. camera/music_dlicon_1.png: a light grey ring around a downward arrow over a short bar,
# 24 x 24 points, the sign of a track still to download.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])

strokes, ring = artwork.stroke_cover, artwork.ring_cover

def draw(path, size, colour, covers):
    for scale, suffix in ((1, ''), (2, '@2x')):
        n = size * scale
        pix = []
        for y in range(n):
            for x in range(n):
                px, py = (x + 0.5) / scale, (y + 0.5) / scale
                a = max(c(px, py, scale) for c in covers)
                pix.append(colour + (int(round(a * 255)),))
        png(path.replace('.png', suffix + '.png'), n, n, pix)

cross = [(6, 6, 16, 16), (16, 6, 6, 16)]
for name, colour in (('camera/close.png', (255, 255, 255)), ('camera/close_h.png', (150, 150, 150))):
    draw(name, 22, colour, [strokes(cross, 1.1)])

arrow = [(12, 6.5, 12, 15), (8.5, 11.5, 12, 15), (15.5, 11.5, 12, 15), (8, 17.5, 16, 17.5)]
draw('camera/music_dlicon_1.png', 24, (200, 200, 200), [strokes(arrow, 0.9), ring(12, 12, 10.5, 0.75)])
