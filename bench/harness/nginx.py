"""Debian's nginx as the peer: one process in the foreground, every file of its own in a folder."""

import os
import socket
import subprocess
import time

from .processes import find_program, wait_until


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def configuration(folder, port, root, tls=None):
    """A minimal nginx.conf serving `root` on 127.0.0.1:port, as one process with one worker
    thread of work, like the launcher's one serving thread; keep-alive connections last as long as
    the client keeps them. `tls` is (certificate, key) for HTTPS."""
    listen = f"127.0.0.1:{port}" + (" ssl" if tls else "")
    certificates = (f"    ssl_certificate {tls[0]};\n    ssl_certificate_key {tls[1]};\n"
                    if tls else "")
    temporary = "".join(f"  {kind}_temp_path {folder}/{kind};\n"
                        for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    return (f"daemon off;\nmaster_process off;\nworker_processes 1;\npid {folder}/nginx.pid;\n"
            f"error_log {folder}/error.log;\n"
            "events { worker_connections 1024; }\n"
            "http {\n  default_type application/octet-stream;\n  access_log off;\n"
            "  keepalive_requests 100000000;\n"
            f"{temporary}"
            f"  server {{\n    listen {listen};\n    server_name localhost;\n{certificates}"
            f"    root {root};\n  }}\n}}\n")


def command(folder):
    """The command that starts nginx with the configuration written in `folder`."""
    return [find_program("nginx"), "-p", folder + "/", "-c", os.path.join(folder, "nginx.conf"),
            "-e", os.path.join(folder, "error.log")]


def write_configuration(folder, port, root, tls=None):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "nginx.conf"), "w") as conf:
        conf.write(configuration(folder, port, root, tls))


class Nginx:
    """nginx serving `root`, until the object is closed."""

    def __init__(self, folder, root, tls=None, cpu=None):
        self.port = free_port()
        write_configuration(folder, self.port, root, tls)
        run = command(folder)
        if cpu is not None:
            run = ["taskset", "-c", str(cpu)] + run
        self.process = subprocess.Popen(run, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid_file = os.path.join(folder, "nginx.pid")

        def serving():
            if self.process.poll() is not None:
                raise RuntimeError("nginx ended at start; see " + folder + "/error.log")
            return os.path.exists(pid_file)

        wait_until(serving)
        time.sleep(0.05)

    @property
    def pid(self):
        return self.process.pid

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()
