# Draws the video list's selection mark into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 app/tools/video_selection_artwork.py resources
# discovering/find_icon_selected_1.png: a white check mark on an accent-red disc with a thin white rim, 17 x 17
# points, laid in the middle of the selected thumbnail.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
png = artwork.writer(sys.argv[1])

ACCENT = artwork.rgb('fe5541')
WHITE = artwork.grey(255)

layers = [
    (artwork.circle(8.5, 8.5, 8.5), WHITE),
    (artwork.circle(8.5, 8.5, 7.5), ACCENT),
    (artwork.union(artwork.seg(4.6, 8.8, 7.4, 11.6, 1.6), artwork.seg(7.4, 11.6, 12.6, 5.8, 1.6)), WHITE),
]
artwork.draw(png, 'discovering/find_icon_selected_1.png', 17, 17, layers)
