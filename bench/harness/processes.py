"""Starting and watching the programs under measurement."""

import os
import shutil
import subprocess
import time
import urllib.parse
import http.client

GIB = 1 << 30
MIB = 1 << 20


def resident_bytes(pid, field="VmRSS"):
    """A process's resident size (VmRSS) or its peak (VmHWM), from /proc."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} for process {pid}")


def find_program(name, folders=("/usr/sbin", "/usr/local/sbin", "/sbin")):
    found = shutil.which(name) or next(
        (os.path.join(f, name) for f in folders if os.access(os.path.join(f, name), os.X_OK)),
        None)
    if not found:
        raise RuntimeError(f"{name} is not installed: scripts/setup installs it")
    return found


def wait_until(ready, patience=20.0, step=0.005):
    end = time.monotonic() + patience
    while not ready():
        if time.monotonic() > end:
            raise RuntimeError("gave up waiting")
        time.sleep(step)


class Launcher:
    """The built launcher with the Horizon simulator, in a folder of its own.

    Its standard output and error go to the null device, as a console nobody reads: the game's
    output then costs what it costs a player. The window address comes from a stand-in for
    xdg-open that writes it to a file, the way a browser would receive it."""

    def __init__(self, build, folder, cpu=None, wrapper=(), **environment):
        self.folder = folder
        bin_folder = os.path.join(folder, "bin")
        os.makedirs(bin_folder, exist_ok=True)
        self.address_file = os.path.join(folder, "window-address")
        opener = os.path.join(bin_folder, "xdg-open")
        with open(opener, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s' \"$1\" > '{self.address_file}.part'\n"
                         f"mv '{self.address_file}.part' '{self.address_file}'\n")
        os.chmod(opener, 0o755)
        self.simulator_home = os.path.join(folder, "horizon")
        env = {
            "PATH": bin_folder + ":/usr/bin:/bin",
            "HOME": folder,
            "LANG": "C.UTF-8",
            "ZARNEK_HORIZON": build.simulator,
            "HORIZON_SIM_HOME": self.simulator_home,
            "HORIZON_SIM_STEP_MS": "0",
            "ZARNEK_RELEASE_BASE": "",
        }
        env.update({key: str(value) for key, value in environment.items()})
        command = [build.launcher]
        if cpu is not None:
            command = ["taskset", "-c", str(cpu)] + command
        # A wrapper (test-trust) replaces itself with the command, which keeps the process id.
        command = [*wrapper] + command
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(self.address_file))
        with open(self.address_file) as address:
            window = urllib.parse.urlsplit(address.read())
        self.port = window.port
        self.host = f"127.0.0.1:{self.port}"
        self.token = window.fragment

    @property
    def pid(self):
        return self.process.pid

    def gate_headers(self):
        return {"Origin": f"http://{self.host}", "X-Zarnek": self.token}

    def post(self, path, body=b""):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)
        try:
            connection.request("POST", path, body=body, headers=self.gate_headers())
            reply = connection.getresponse()
            return reply.status, reply.read().decode()
        finally:
            connection.close()

    def stop(self):
        # SIGTERM first: the launcher ends the games and commands it runs in process groups of
        # their own, which SIGKILL would leave running.
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()
