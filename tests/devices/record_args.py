#!/usr/bin/python3
"""Stands in for a desktop mail program: record_args.py OUT EXIT SLEEP [arguments...].
Writes the arguments it was given as JSON to OUT, waits SLEEP seconds, exits with EXIT."""
import json
import sys
import time

out, code, pause = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
with open(out, "w", encoding="utf-8") as f:
    json.dump(sys.argv[4:], f)
time.sleep(pause)
if code:
    print("no mail account configured", file=sys.stderr)
sys.exit(code)
