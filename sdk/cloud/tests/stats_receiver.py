#!/usr/bin/env python3
# The statistics receiver's unpacking: reads a request body on stdin, prints the JSON document it carries.
# Exits 1 (with the reason on stderr) when the body is not a well-packed document of version "1.0".
import base64
import gzip
import json
import re
import sys
import urllib.parse

body = sys.stdin.buffer.read().decode("ascii")
if not re.fullmatch(r"stats=[A-Za-z0-9%]*", body):
    sys.exit("body is not a plain form field")
packed = base64.b64decode(urllib.parse.unquote(body[len("stats="):]), validate=True)
if packed[:2] != b"u{":
    sys.exit("no u{ head")
document = json.loads(gzip.decompress(b"\x1f\x8b" + packed[2:]).decode("utf-8"))
if document.get("version") != "1.0":
    sys.exit("wrong version")
print(json.dumps(document))
