#!/usr/bin/python3
"""Reads a stored message with Python's own mail parser: read_mail.py EML OUTDIR.
Prints its headers, text and attachment names as JSON; writes each attachment's decoded bytes
to OUTDIR under its file name."""
import email
import email.policy
import email.utils
import json
import os
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)

result = {
    "subject": str(msg["Subject"]),
    "from_name": msg["From"].addresses[0].display_name,
    "from_address": msg["From"].addresses[0].addr_spec,
    "to": msg["To"].addresses[0].addr_spec,
    "date_parses": email.utils.parsedate_to_datetime(str(msg["Date"])) is not None,
    "message_id": str(msg["Message-ID"] or ""),
    "body": "",
    "body_charset": "",
    "attachments": [],
    "defects": [str(d) for part in msg.walk() for d in part.defects],
}
body = msg.get_body(preferencelist=("plain",))
if body is not None:
    result["body"] = body.get_content()
    result["body_charset"] = body.get_content_charset()
for part in msg.iter_attachments():
    name = part.get_filename()
    data = part.get_payload(decode=True)
    with open(os.path.join(sys.argv[2], name), "wb") as f:
        f.write(data)
    result["attachments"].append({"filename": name, "content_type": part.get_content_type()})
json.dump(result, sys.stdout)
