"""The tests' certificate authority, trusted by the programs of the installation figures alone.

The launcher trusts the system's certificate store and nothing else. The authority is made by
tests/support/test-authority, and the programs that must trust it (the launcher, and hyperfine
with the curl it starts) run under tests/support/test-trust, which gives them a private copy of
the store with the authority added, in a mount namespace of their own: the machine's own store
is never touched, no root is needed, and nothing is left behind however the run ends."""

import os
import subprocess

SUPPORT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))), "tests", "support")


def make_authority(folder):
    """Makes the authority in `folder`; returns its certificate and the server's certificate and
    key (for localhost and 127.0.0.1)."""
    subprocess.run([os.path.join(SUPPORT, "test-authority"), folder], check=True)
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))


def trusting(folder):
    """The command prefix that runs a program trusting the authority in `folder`."""
    return [os.path.join(SUPPORT, "test-trust"), folder]
