#!/usr/bin/python3
# A local FTP server over explicit TLS (AUTH TLS, then TLS for the login and every transfer)
# for the tests: a private CA made here signs the server's certificate for 127.0.0.1, and one
# account writes into ROOT. Prints the port on its first line once it listens, and serves
# until its standard input closes (the test ended, however it ended).
# usage: ftps_server.py ROOT CERT_FOLDER USER PASSWORD
import logging
import os
import subprocess
import sys
import threading

from OpenSSL import SSL
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """ca.pem (the CA the client is told to trust), server.pem and server.key."""
    p = lambda name: os.path.join(folder, name)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2",
            "-subj", "/CN=Station test CA")
    openssl("req", *ec, "-keyout", p("server.key"), "-out", p("server.csr"),
            "-subj", "/CN=127.0.0.1")
    with open(p("server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext"))


class DataChannel(TLS_DTPHandler):
    """A data connection made before its transfer command (curl makes it at once and starts
    its TLS handshake) is kept and its handshake served, where the stock handler drops it."""

    def readable(self):
        if not self.receive and not self._initialized:
            return self._ssl_accepting
        return super().readable()


def main():
    root, folder, user, password = sys.argv[1:5]
    logging.basicConfig(level=logging.WARNING)
    make_certificates(folder)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = TLS_FTPHandler
    handler.authorizer = authorizer
    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3)
    context.use_certificate_chain_file(os.path.join(folder, "server.pem"))
    context.use_privatekey_file(os.path.join(folder, "server.key"))
    handler.ssl_context = context
    handler.dtp_handler = DataChannel
    handler.tls_control_required = True
    handler.tls_data_required = True
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.close_all()


if __name__ == "__main__":
    main()
