# Draws the social kit's artwork, the small PNG files of RevidirAverod.bundle (python3, no other modules):
#   python3 sdk/social/tools/kit_artwork.py resources/RevidirAverod.bundle
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools'))
import artwork
from artwork import rrect, circle, ring, rect, seg, union, grey, rgb
png = artwork.writer(sys.argv[1])

def render(w, h, layers):
    return artwork.render(w, h, 1, layers, ss=4)[2]

# Login frame
png('common/VDSocialAuthSplitLine.png', 3, 2, [(205, 205, 205, 255)] * 3 + [(255, 255, 255, 140)] * 3)
png('authorizemodal/VDSocialAuthorizeReturnButton.png', 24, 24,
    render(24, 24, [(union(seg(15, 4, 7, 12, 2.6), seg(7, 12, 15, 20, 2.6)), grey(70))]))

# Phone menus
png('sharemenu/VDSocialShareMenuSide.png', 1, 5, [(0, 0, 0, a) for a in (8, 16, 26, 38, 52)])
png('sharemenu/VDSocialShareMenuFooter_light.png', 1, 64,
    [(236, 236, 236, 255)] + [(int(236 - 10 * i / 63),) * 3 + (255,) for i in range(63)])
png('sharemenu/VDSocialShareMenuFooter.png', 1, 64,
    [(210, 210, 210, 255)] + [(int(232 - 14 * i / 63),) * 3 + (255,) for i in range(63)])
for name, fill, border in (('light_normal', 252, 196), ('light_selected', 226, 180),
                           ('dark_normal', 64, 92), ('dark_selected', 40, 80)):
    png('sharemenu/VDSocialShareMenuCancel_%s.png' % name, 10, 42,
        render(10, 42, [(rrect(0, 0, 10, 42, 4), grey(border)), (rrect(1, 1, 9, 41, 3), grey(fill))]))
png('sharemenu/VDSocialShareMenuSplitLine_light.png', 3, 2, [(214, 214, 214, 255)] * 3 + [(255, 255, 255, 200)] * 3)
png('sharemenu/VDSocialShareMenuSplitLine_dark.png', 3, 2, [(24, 24, 24, 255)] * 3 + [(70, 70, 70, 255)] * 3)

# Pad menus
for name, v in (('light', 110), ('dark', 150)):
    png('sharemenu_ipad/VDSocialShareIcon_%s.png' % name, 19, 17,
        render(19, 17, [(union(rect(2, 7, 3.5, 16), rect(2, 14.5, 17, 16), rect(15.5, 7, 17, 16),
                               seg(9.5, 2, 9.5, 11, 1.6), seg(9.5, 1.5, 6, 5, 1.6), seg(9.5, 1.5, 13, 5, 1.6)),
                         grey(v))]))
png('sharemenu_ipad/VDSocialShareMenuSplitLine_light.png', 3, 2, [(220, 220, 220, 255)] * 3 + [(255, 255, 255, 200)] * 3)
png('sharemenu_ipad/VDSocialShareMenuSplitLine_dark.png', 3, 2, [(20, 20, 20, 255)] * 3 + [(60, 60, 60, 255)] * 3)

# Platform icons: a rounded tile in the platform's colour with a small white mark of its own.
W = 40
marks = {
    'sinaweibo': ('e6162d', union(ring(20, 21, 7, 10), circle(27, 12, 2.5))),
    'qqweibo': ('1d9fd8', union(ring(20, 18, 5, 8), seg(14, 24, 10, 31, 3))),
    'qqdenglu': ('f5b400', lambda x, y: abs(x - 20) + abs(y - 20) * 0.9 <= 11 and abs(x - 20) * 0.6 + abs(y - 21) <= 9),
    'renren': ('005baa', union(seg(20, 10, 13, 30, 3.5), seg(20, 10, 27, 30, 3.5))),
    'kaixin': ('e4332b', union(circle(15, 17, 4.5), circle(25, 17, 4.5),
                              lambda x, y: 10.8 <= x <= 29.2 and 17 <= y and abs(x - 20) <= (30 - y))),
    'weixin_session': ('2bad13', union(rrect(8, 11, 25, 25, 7), rrect(16, 17, 32, 30, 6.5))),
    'weixin_timeline': ('53b81e', ring(20, 20, 5, 11)),
    'qqfriend': ('12b7f5', union(circle(20, 15, 6), rrect(11, 22, 29, 31, 5))),
    'sms': ('5ac93c', union(rrect(9, 11, 31, 26, 5), seg(15, 25, 12, 31, 3))),
    'email': ('3b8cf0', union(rect(9, 12, 31, 13.6), rect(9, 12, 10.6, 28), rect(29.4, 12, 31, 28),
                             rect(9, 26.4, 31, 28), seg(10, 13, 20, 21, 1.8), seg(30, 13, 20, 21, 1.8))),
    'copy': ('8a8f99', union(rrect(10, 9, 25, 26, 2.5), rrect(15, 14, 30, 31, 2.5))),
    'multi': ('ff7a1a', union(circle(13, 20, 3.5), circle(20, 20, 3.5), circle(27, 20, 3.5))),
}
for key, (hexcolor, mark) in marks.items():
    base = rgb(hexcolor)
    night = tuple(c * 0.55 for c in base[:3]) + (1.0,)
    for suffix, tile, markcolor in (('', base, (1, 1, 1, 1)), ('_night', night, (0.8, 0.8, 0.8, 1))):
        png('platform_icon/VDSocialSharePlatformIcon_%s%s.png' % (key, suffix), W, W,
            render(W, W, [(rrect(1, 1, 39, 39, 9), tile), (mark, markcolor)]))
