# Draws the effects screen's button pictures into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 app/tools/effects_screen_artwork.py resources
# camera/video_icon_save_1.png and camera/video_icon_save_2.png (pressed): a tray with an arrow coming down into it,
# white and, pressed, a dimmer grey, on a clear 24 x 24 point square. camera/effectPicker/video_btn_music_1.png and
# camera/effectPicker/video_btn_music_2.png (pressed): a round button 30 x 30 points holding a white quaver, its ring
# light grey and, pressed, filled in the accent colour.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])

strokes, ring, disc = artwork.stroke_cover, artwork.ring_cover, artwork.disc_cover

# Layers of (coverage, colour) painted in order over a clear square of `size` points.
def draw(path, size, layers):
    for scale, suffix in ((1, ''), (2, '@2x')):
        n = size * scale
        pix = []
        for y in range(n):
            for x in range(n):
                px, py = (x + 0.5) / scale, (y + 0.5) / scale
                out = (0.0, 0.0, 0.0, 0.0)
                for cover, colour in layers:
                    a = cover(px, py, scale)
                    if a > 0:
                        out = artwork.over(out, tuple(c / 255 for c in colour[:3]) + (a,))
                pix.append(tuple(int(round(v * 255)) for v in out))
        png(path.replace('.png', suffix + '.png'), n, n, pix)

tray = [(4, 14, 4, 20), (4, 20, 20, 20), (20, 20, 20, 14)]
arrow = [(12, 3.5, 12, 15), (7.5, 10.5, 12, 15), (16.5, 10.5, 12, 15)]
for name, colour in (('camera/video_icon_save_1.png', (255, 255, 255)), ('camera/video_icon_save_2.png',
                                                                         (150, 150, 150))):
    draw(name, 24, [(strokes(tray + arrow, 1.1), colour)])

WHITE = (255, 255, 255)
note = [disc(12.5, 19.5, 2.6), strokes([(14.6, 19.5, 14.6, 9), (14.6, 9, 19, 11.5)], 0.9)]
for name, fill in (('camera/effectPicker/video_btn_music_1.png', None),
                   ('camera/effectPicker/video_btn_music_2.png', (254, 85, 65))):
    layers = [(disc(15, 15, 13.5), fill)] if fill else []
    layers.append((ring(15, 15, 13.5, 0.75), (200, 200, 200)))
    layers += [(c, WHITE) for c in note]
    draw(name, 30, layers)
