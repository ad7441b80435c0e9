"""A small HTTPS server on loopback for the update tests.

Serves the files of --root with a throw-away certificate for localhost and 127.0.0.1 (made with
the openssl command), answers the paths given with --redirect PATH=LOCATION with a 302 ("{port}"
in LOCATION becomes the server's port) and logs every request path to --log. Prints
"READY port=N cert=FILE" once it listens.
"""
import argparse
import http.server
import os
import ssl
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--certdir", required=True)
    parser.add_argument("--redirect", action="append", default=[])
    args = parser.parse_args()

    cert = os.path.join(args.certdir, "cert.pem")
    key = os.path.join(args.certdir, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
        check=True, capture_output=True)

    redirects = {}
    for item in args.redirect:
        path, _, location = item.partition("=")
        redirects[path] = location

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def do_GET(self):
            with open(args.log, "a") as log:
                log.write(self.path + "\n")
            if self.path in redirects:
                location = redirects[self.path].replace("{port}", str(server.server_port))
                self.send_response(302)
                self.send_header("Location", location)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            name = os.path.join(args.root, self.path.lstrip("/").split("?")[0])
            if not os.path.isfile(name):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(name, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            # In pieces, so that a download reports progress on the way.
            for start in range(0, len(data), 16384):
                self.wfile.write(data[start:start + 16384])
                self.wfile.flush()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"READY port={server.server_port} cert={cert}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
