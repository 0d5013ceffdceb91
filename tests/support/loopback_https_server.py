#!/usr/bin/env python3
"""A loopback HTTPS server for the HTTPS client tests, with certificates made at start.

usage: loopback_https_server.py <folder> <host>[,<host>...]

Makes, in <folder>, a test CA (ca.pem), a second CA that signed nothing the server shows
(other_ca.pem) and a server certificate for the hosts signed by the first. Then serves on
127.0.0.1 and prints "port N". Each GET is printed as "GET <path> <user agent>" and answered
from <folder>/answer.status ("<code>" or "<code> <Location>", or "hold" to answer nothing until
the client goes) and <folder>/answer.body. The server ends when its standard input closes.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading


def openssl(*args, folder):
    subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True, timeout=60)


def make_ca(folder, name, subject):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
            "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", folder=folder)


def make_certificates(folder, hosts):
    make_ca(folder, "ca", "/CN=Kalvenor Loopback Test CA")
    make_ca(folder, "other_ca", "/CN=Kalvenor Other Test CA")
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + hosts[0],
            folder=folder)
    with open(os.path.join(folder, "server.ext"), "w", encoding="ascii") as ext:
        ext.write("subjectAltName=" + ",".join("DNS:" + h for h in hosts) + "\n")
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n")
        ext.write("extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext",
            folder=folder)


class Handler(http.server.BaseHTTPRequestHandler):
    folder = "."

    def do_GET(self):
        print("GET", self.path, self.headers.get("User-Agent", ""), flush=True)
        with open(os.path.join(self.folder, "answer.status"), encoding="ascii") as f:
            status = f.read().split()
        if status[0] == "hold":
            # Keep the connection open without answering until the client closes it.
            while self.connection.recv(1024):
                pass
            return
        with open(os.path.join(self.folder, "answer.body"), "rb") as f:
            body = f.read()
        self.send_response(int(status[0]))
        if len(status) > 1:
            self.send_header("Location", status[1])
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    folder, hosts = sys.argv[1], sys.argv[2].split(",")
    make_certificates(folder, hosts)
    Handler.folder = folder
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port", server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
