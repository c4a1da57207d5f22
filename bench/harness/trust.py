"""A certificate authority made for the run, trusted by the system for the run's length.

The launcher trusts the system's certificate store and nothing else, so a loopback HTTPS server
for it needs an authority in that store: the authority is copied under a name of the run's own to
/usr/local/share/ca-certificates/ and update-ca-certificates is run; afterwards the file is
removed and the store rebuilt, which leaves it as it was. This needs root."""

import os
import subprocess

from .processes import find_program


def make_authority(folder, name):
    """Writes ca.pem, server.pem and server.key (for localhost and 127.0.0.1) into `folder`."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n")
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    steps = [
        ["req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"],
        ["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"],
    ]
    for step in steps:
        subprocess.run(["openssl", *step], cwd=folder, check=True, capture_output=True)
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))


class SystemTrust:
    def __init__(self, authority, name):
        if os.geteuid() != 0:
            raise PermissionError("adding an authority to the system's store needs root")
        self.update = find_program("update-ca-certificates")
        self.installed = f"/usr/local/share/ca-certificates/{name}.crt"
        with open(authority, "rb") as source, open(self.installed, "wb") as target:
            target.write(source.read())
        self._refresh()

    def _refresh(self):
        subprocess.run([self.update], check=True, capture_output=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        os.remove(self.installed)
        self._refresh()
