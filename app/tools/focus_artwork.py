# Draws the camera's focus marker pictures into the app's resources, at scale 1 ("name.png") and 2 ("name@2x.png")
# (python3, no other modules):
#   python3 app/tools/focus_artwork.py resources
# The marker stretches them: the frame around its centre, the side ticks around their middles, so each picture's
# middle row or column (the last one before its centre) is clear or plain border.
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

MARK = (255, 214, 10, 255)
CLEAR = (0, 0, 0, 0)

# Frame (20 x 20 points): a 1-point square outline.
def frame(x, y):
    return MARK if x < 1 or y < 1 or x >= 19 or y >= 19 else CLEAR

# Ticks on the top and bottom sides (1 x 20 points): 5 points in from each end.
def midx(x, y):
    return MARK if y < 5 or y >= 15 else CLEAR

# Ticks on the left and right sides (20 x 1 points).
def midy(x, y):
    return MARK if x < 5 or x >= 15 else CLEAR

for name, w, h, f in (('focus_frame', 20, 20, frame), ('focus_midx', 1, 20, midx), ('focus_midy', 20, 1, midy)):
    for scale, suffix in ((1, ''), (2, '@2x')):
        W, H = w * scale, h * scale
        png('camera/' + name + suffix + '.png', W, H, [f(x / scale, y / scale) for y in range(H) for x in range(W)])
