# Draws the background of the pager's title strip into the app's resources, at scale 1 ("name.png") and 2
# ("name@2x.png") (python3, no other modules):
#   python3 app/tools/pager_artwork.py resources
import os, struct, sys, zlib
root = sys.argv[1]

def png(path, w, h, pix):
    raw = b''.join(b'\x00' + bytes(v for p in pix[y*w:(y+1)*w] for v in p) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) \
        + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    open(full, 'wb').write(data)

# Title strip (8 x 40 points, stretched between 2-point side caps): the tint grey with a darker line at the bottom
# and a faint lighter one at the top, so the strip stands apart from the bar above and the list below.
def strip(x, y):
    if y >= 39: return (26, 26, 26, 255)
    if y < 1: return (53, 53, 53, 255)
    return (42, 42, 42, 255)

for scale, suffix in ((1, ''), (2, '@2x')):
    W, H = 8 * scale, 40 * scale
    png('nav_bottom_bg_1' + suffix + '.png', W, H, [strip(x / scale, y / scale) for y in range(H) for x in range(W)])
