# Draws the pictures of another user's centre and of the profile card into the app's resources, at scale 1
# ("name.png") and 2 ("name@2x.png") (python3, no other modules):
#   python3 social/tools/othercentre_artwork.py resources
# The centre's bottom bar (the send and follow icons, the pressed background) and the place label's shadow; the
# card's light panels, video placeholder, play and arrow buttons, the female sign and its two bottom buttons.
# Colours are the start-up palette's: page 35,35,35, separators 26,26,26, cells 42,42,42, accent 254,85,65.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import artwork
from artwork import circle, ring, rrect, rect, seg, union, rgb, grey
root = sys.argv[1]
png = artwork.writer(root)

WHITE = grey(255)
ACCENT = rgb('fe5541')
ACCENT_DARK = rgb('e34c3b')

def draw(name, w, h, layers):
    artwork.draw(png, name + '.png', w, h, layers)

def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y): return (qx - px) * (y - py) - (qy - py) * (x - px)
    def f(x, y):
        d1, d2, d3 = side(ax, ay, bx, by, x, y), side(bx, by, cx, cy, x, y), side(cx, cy, ax, ay, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
    return f

# ---- another user's centre

# The place label's shadow: black, half transparent, its left end rounded (stretched right of a 30-point cap).
draw('user_center/statistics_shadow', 40, 32, [(union(rrect(0, 0, 32, 32, 16), rect(16, 0, 40, 32)),
                                                 grey(0, 0.45))])
# A pressed bar button: a darker cell with a 1-point line at its left (stretched right of it).
draw('user_center/pic_bg_2d', 4, 49, [(rect(0, 0, 4, 49), grey(26)), (rect(0, 0, 1, 49), grey(20))])

# Send: a speech bubble.
bubble = union(rrect(2, 4, 20, 16, 4), triangle(6, 15, 11, 15, 5, 20))
draw('user_center/me_icon_send_2', 22, 22, [(bubble, WHITE), (union(circle(7, 10, 1.2), circle(11, 10, 1.2),
                                                                    circle(15, 10, 1.2)), grey(35))])
# Follow: a plus in a ring.
draw('user_center/me_icon_follow_2', 22, 22, [(ring(11, 11, 8, 9.6), WHITE),
                                              (union(seg(11, 6.5, 11, 15.5, 1.8), seg(6.5, 11, 15.5, 11, 1.8)),
                                               WHITE)])
# Unfollow: a tick in a ring, white, and in the accent when pressed.
tick = union(seg(7, 11.5, 10, 14.5, 1.8), seg(10, 14.5, 15.5, 8, 1.8))
draw('user_center/me_icon_unfollow_1', 22, 22, [(ring(11, 11, 8, 9.6), WHITE), (tick, WHITE)])
draw('user_center/me_icon_unfollow_2', 22, 22, [(ring(11, 11, 8, 9.6), ACCENT_DARK), (tick, ACCENT_DARK)])

# ---- the profile card

# The bar button to the user's centre: a person.
person = union(circle(22, 17, 5.5), rrect(12, 24, 32, 34, 6))
draw('buttons/user', 44, 44, [(person, WHITE)])

# Light panels with a soft border: the video strip (stretched about its middle), the upper panel (round top
# corners) and the lower panel (round bottom corners, stretched about its middle).
BORDER = grey(208)
PANEL = grey(255)
draw('EditDialog', 40, 40, [(rrect(0, 0, 40, 40, 6), BORDER), (rrect(1, 1, 39, 39, 5), PANEL)])
draw('GroupTop', 300, 58, [(union(rrect(0, 0, 300, 20, 6), rect(0, 10, 300, 58)), BORDER),
                           (union(rrect(1, 1, 299, 20, 5), rect(1, 10, 299, 58)), PANEL),
                           (rect(10, 57, 290, 58), grey(226))])
draw('GroupBottom', 300, 20, [(union(rrect(0, 0, 300, 20, 6), rect(0, 0, 300, 10)), BORDER),
                              (union(rrect(1, 0, 299, 19, 5), rect(1, 0, 299, 10)), PANEL)])

# A video not loaded yet: a grey square with a film frame.
film = union(rect(24, 28, 56, 30), rect(24, 50, 56, 52), rect(24, 28, 26, 52), rect(54, 28, 56, 52))
draw('VideoListDef', 80, 80, [(rect(0, 0, 80, 80), grey(222)), (film, grey(186)),
                              (triangle(36, 33, 36, 47, 46, 40), grey(186))])

# Play: a dark disc with a white triangle, darker when pressed.
play = triangle(13, 9.5, 13, 22.5, 23, 16)
draw('Player', 32, 32, [(circle(16, 16, 15), grey(0, 0.45)), (ring(16, 16, 13.8, 15), grey(255, 0.9)),
                        (play, WHITE)])
draw('Player_dark', 32, 32, [(circle(16, 16, 15), grey(0, 0.7)), (ring(16, 16, 13.8, 15), grey(200, 0.9)),
                             (play, grey(200))])

# The arrow to the user's centre: a chevron.
chevron = union(seg(3, 3, 9, 10, 2.2), seg(9, 10, 3, 17, 2.2))
draw('DlgArrow1', 12, 20, [(chevron, grey(160))])
draw('DlgArrow1H', 12, 20, [(chevron, grey(90))])

# Female: the sign of Venus in pink, the size of "Male.png".
venus = union(ring(6, 4.6, 2.6, 3.8), seg(6, 8.3, 6, 11.6, 1.3), seg(4.2, 10, 7.8, 10, 1.3))
draw('Female', 12, 12, [(venus, rgb('ee4a70'))])

# The two bottom buttons (stretched about their middle): send in dark grey, follow in the accent, unfollow light.
draw('SendMsgBtn', 30, 40, [(rrect(0, 0, 30, 40, 5), grey(60))])
draw('ConcernBtn', 30, 40, [(rrect(0, 0, 30, 40, 5), ACCENT)])
draw('ConcernBtn1', 30, 40, [(rrect(0, 0, 30, 40, 5), grey(196)), (rrect(1, 1, 29, 39, 4), grey(236))])
