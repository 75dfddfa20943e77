#!/usr/bin/env python3
# The push channel service's form reader: takes a request body on stdin, checks its check code, prints the form
# fields as JSON. Exits 1 (with the reason on stderr) when the body is not a well-formed form with a right vcode.
import hashlib
import json
import sys
import urllib.parse

body = sys.stdin.buffer.read().decode("ascii")
fields = dict(urllib.parse.parse_qsl(body, keep_blank_values=True, strict_parsing=True))
expected = hashlib.md5(urllib.parse.quote(fields["timestamp"] + "qmvz").encode()).hexdigest()
if fields.get("vcode") != expected:
    sys.exit("bad vcode")
print(json.dumps(fields))
