"""A release server that misbehaves on purpose, run on the build machine around the Windows
download tests, with the release server's certificate (from tests/support/test-authority):

    faulty_release_server.py start FOLDER SERVER_FOLDER RELEASE_FOLDER
    faulty_release_server.py stop FOLDER

It serves the files of RELEASE_FOLDER/<version>/ over HTTPS on a free loopback port (written to
FOLDER/port) with the key and certificate in SERVER_FOLDER (the tests' authority folder), under
paths that say how it fails:

    /cut/<version>/<name>          announces the file's length, sends half of it and closes
    /absurd/<version>/<name>       announces a length of 30 nines and sends the file
    /padded/<version>/<name>       announces the file's length behind 30 zeros and sends the file

It goes into the background once it listens, and "stop" ends it.
"""

import os
import signal
import socket
import socketserver
import ssl
import sys


def _response(release, path):
    """The head and body to send for `path`, or None for 404."""
    parts = path.split("/")
    if len(parts) != 4 or parts[0] != "" or parts[1] not in ("cut", "absurd", "padded"):
        return None
    file = os.path.join(release, parts[2], parts[3])
    if "/" in parts[3] or parts[3].startswith(".") or not os.path.isfile(file):
        return None
    with open(file, "rb") as source:
        data = source.read()
    length = str(len(data))
    if parts[1] == "cut":
        data = data[: len(data) // 2]
    elif parts[1] == "absurd":
        length = "9" * 30
    else:
        length = "0" * 30 + length
    head = ("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            f"Content-Length: {length}\r\nConnection: close\r\n\r\n")
    return head.encode("ascii"), data


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        connection = self.request
        request = b""
        while b"\r\n\r\n" not in request and len(request) < 65536:
            piece = connection.recv(4096)
            if not piece:
                return
            request += piece
        line = request.split(b"\r\n", 1)[0].decode("latin-1").split(" ")
        answer = _response(self.server.release, line[1]) if len(line) == 3 else None
        if answer is None:
            connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                               b"Connection: close\r\n\r\n")
            return
        head, body = answer
        connection.sendall(head + body)
        # The connection ends without TLS's closing alert, as when a server or a link fails.
        connection.shutdown(socket.SHUT_RDWR)


class _Server(socketserver.ThreadingTCPServer):
    daemon_threads = True

    def __init__(self, release, context):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.release = release
        self.context = context

    def get_request(self):
        connection, address = self.socket.accept()
        try:
            return self.context.wrap_socket(connection, server_side=True), address
        except (ssl.SSLError, OSError):
            connection.close()
            raise


def _start(folder, server_folder, release):
    os.makedirs(folder, exist_ok=True)
    _stop(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(server_folder, "server.pem"),
                            os.path.join(server_folder, "server.key"))
    server = _Server(release, context)
    ready_read, ready_write = os.pipe()
    if os.fork() != 0:
        os.close(ready_write)
        # The port is written once the child listens; its end of the pipe closing says so.
        os.read(ready_read, 1)
        return 0 if os.path.exists(os.path.join(folder, "port")) else 1
    os.close(ready_read)
    os.setsid()
    log = os.open(os.path.join(folder, "server.log"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
    null = os.open(os.devnull, os.O_RDONLY)
    # CTest waits for the test's output to close: the server keeps none of it.
    os.dup2(null, 0)
    os.dup2(log, 1)
    os.dup2(log, 2)
    with open(os.path.join(folder, "pid"), "w") as pid:
        pid.write(f"{os.getpid()}\n")
    with open(os.path.join(folder, "port"), "w") as port:
        port.write(f"{server.server_address[1]}\n")
    os.close(ready_write)
    server.serve_forever()
    return 0


def _stop(folder):
    pid_file = os.path.join(folder, "pid")
    if os.path.exists(pid_file):
        with open(pid_file) as pid:
            try:
                os.kill(int(pid.read()), signal.SIGTERM)
            except (ValueError, ProcessLookupError):
                pass
        os.remove(pid_file)
    port_file = os.path.join(folder, "port")
    if os.path.exists(port_file):
        os.remove(port_file)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "start":
        sys.exit(_start(os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]))
    if len(sys.argv) == 3 and sys.argv[1] == "stop":
        sys.exit(_stop(sys.argv[2]))
    sys.exit(__doc__)
