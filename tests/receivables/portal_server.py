#!/usr/bin/python3
"""A stand-in for the collection service's portal on loopback: the same pages over HTTPS (with a
throw-away certificate) and plain HTTP. Every form sent to it is appended to LOG as one JSON line;
the two ports are printed on stdout."""
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

CERT, KEY, LOG = sys.argv[1:4]

LOGIN = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Portal Anmeldung</title></head>
<body><form method="post" action="/anmelden">
<input type="text" name="benutzer" id="benutzer"><input type="password" name="kennwort" id="kennwort">
<input type="submit" name="los" value="Einloggen"></form></body></html>"""

UPLOAD = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Datei hochladen</title></head>
<body><form method="post" action="/hochladen" enctype="multipart/form-data">
<select name="claim_type" id="claim_type"><option>Kaufvertrag</option><option>Werkvertrag</option>
<option>Mietvertrag</option><option>Dienstleistung</option><option>Sonstiges</option></select>
<input type="file" name="csv_file"></form></body></html>"""

LOGGED_OUT = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Abgemeldet</title></head>
<body>Sie sind abgemeldet.</body></html>"""

PAGES = {"/login": LOGIN, "/upload": UPLOAD, "/abgemeldet": LOGGED_OUT}
lock = threading.Lock()


def make_handler(scheme):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def send_page(self, html):
            body = html.encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            page = PAGES.get(self.path)
            if page is None:
                self.send_error(404)
            else:
                self.send_page(page)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            fields = parse_qs(self.rfile.read(length).decode("utf-8"), keep_blank_values=True)
            entry = {"scheme": scheme, "host": self.headers.get("Host", ""), "path": self.path,
                     "agent": self.headers.get("User-Agent", ""),
                     "fields": {k: v[0] for k, v in fields.items()}}
            with lock, open(LOG, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
            self.send_page(UPLOAD)

    return Handler


secure = ThreadingHTTPServer(("127.0.0.1", 0), make_handler("https"))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
plain = ThreadingHTTPServer(("127.0.0.1", 0), make_handler("http"))
threading.Thread(target=plain.serve_forever, daemon=True).start()
print(secure.server_address[1], plain.server_address[1], flush=True)
secure.serve_forever()
