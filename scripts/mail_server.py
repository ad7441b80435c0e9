#!/usr/bin/python3
"""A mail server on loopback for trying and testing Quorvin's mail transports.

SMTP (aiosmtpd) with optional AUTH and STARTTLS, optionally a small POP3 server for
POP-before-SMTP. Every received message is stored as NNN.eml (with NNN.json for the envelope) in
the mail folder; every log-in and SMTP greeting is appended, in order, to the event log.
Prints one line "READY smtp=<port> pop3=<port> cert=<path>" once both servers listen, and runs
until SIGTERM or SIGINT.
"""

import argparse
import json
import os
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

_log_lock = threading.Lock()
_log_path = None


def log(event):
    if not _log_path:
        return
    with _log_lock:
        with open(_log_path, "a", encoding="utf-8") as f:
            f.write("%d %s\n" % (time.monotonic_ns(), event))


def free_port(host):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def make_certificate(folder, extra_names=()):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    names = ["DNS:localhost", "IP:127.0.0.1"] + ["DNS:" + n for n in extra_names]
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
         "-subj", "/CN=localhost", "-addext", "subjectAltName=" + ",".join(names),
         "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class StoringHandler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        log("SMTP EHLO %s" % hostname)
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # A way to try the refused-recipient path by hand and in tests.
        if "abgelehnt" in address:
            log("SMTP RCPT refused %s" % address)
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            name = "%03d" % self.count
        data = envelope.original_content or envelope.content
        if isinstance(data, str):
            data = data.encode("utf-8")
        with open(os.path.join(self.folder, name + ".eml"), "wb") as f:
            f.write(data)
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None,
            "authenticated": bool(getattr(session, "authenticated", False)),
        }
        with open(os.path.join(self.folder, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(meta, f)
        log("SMTP DATA %s.eml" % name)
        return "250 Message accepted"


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode("utf-8")
              and auth_data.password == password.encode("utf-8"))
        log("SMTP AUTH %s" % ("ok" if ok else "denied"))
        return AuthResult(success=ok, handled=False)
    return authenticate


class Pop3Handler(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write((line + "\r\n").encode("utf-8"))
        self.wfile.flush()

    def handle(self):
        user = None
        self.send("+OK Quorvin POP3 ready")
        for raw in self.rfile:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            word, _, arg = line.partition(" ")
            word = word.upper()
            if word == "CAPA":
                self.send("+OK\r\nUSER\r\n.")
            elif word == "USER":
                user = arg
                self.send("+OK")
            elif word == "PASS":
                if user == self.server.user and arg == self.server.password:
                    log("POP3 LOGIN ok %s" % user)
                    self.send("+OK logged in")
                else:
                    log("POP3 LOGIN denied")
                    self.send("-ERR invalid login")
            elif word == "STAT":
                self.send("+OK 0 0")
            elif word == "LIST":
                self.send("+OK 0 messages\r\n.")
            elif word == "NOOP":
                self.send("+OK")
            elif word == "QUIT":
                self.send("+OK bye")
                return
            else:
                self.send("-ERR unknown command")


class Pop3Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="SMTP port, 0 for a free one")
    p.add_argument("--maildir", required=True, help="folder for the received messages")
    p.add_argument("--user", help="account for AUTH (and POP3); no AUTH when missing")
    p.add_argument("--password", default="")
    p.add_argument("--starttls", action="store_true",
                   help="offer STARTTLS with a throw-away certificate (cert.pem in the mail folder)")
    p.add_argument("--implicit-tls", action="store_true",
                   help="TLS from the first byte (smtps) with the throw-away certificate")
    p.add_argument("--pop3", action="store_true", help="also run a POP3 server on a free port")
    p.add_argument("--cert-name", action="append", default=[],
                   help="a further host name the certificate is valid for (to reach the server "
                        "under a name that is not loopback's)")
    p.add_argument("--log", help="event log (log-ins and greetings in order)")
    args = p.parse_args()

    global _log_path
    _log_path = args.log
    os.makedirs(args.maildir, exist_ok=True)

    kwargs = {}
    cert = ""
    if args.starttls or args.implicit_tls:
        cert, key = make_certificate(args.maildir, args.cert_name)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        if args.implicit_tls:
            kwargs["ssl_context"] = context
        else:
            kwargs["tls_context"] = context
    if args.user:
        kwargs["authenticator"] = make_authenticator(args.user, args.password)
        kwargs["auth_required"] = True
        kwargs["auth_require_tls"] = False

    port = args.port or free_port(args.host)

    controller = Controller(StoringHandler(args.maildir), hostname=args.host, port=port,
                            decode_data=False, **kwargs)
    controller.start()

    pop3 = None
    pop3_port = 0
    if args.pop3:
        pop3 = Pop3Server((args.host, 0), Pop3Handler)
        pop3.user = args.user or ""
        pop3.password = args.password
        pop3_port = pop3.server_address[1]
        threading.Thread(target=pop3.serve_forever, daemon=True).start()

    print("READY smtp=%d pop3=%d cert=%s" % (port, pop3_port, cert), flush=True)
    print("SMTP server on %s:%d%s%s%s; mails go to %s; stop with Ctrl+C" % (
        args.host, port,
        " with %s (certificate %s)" % ("implicit TLS" if args.implicit_tls else "STARTTLS", cert)
        if cert else "",
        ", AUTH user %s" % args.user if args.user else "",
        ", POP3 on %s:%d" % (args.host, pop3_port) if pop3 else "",
        os.path.abspath(args.maildir)), flush=True)

    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    stop.wait()
    controller.stop()
    if pop3:
        pop3.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
