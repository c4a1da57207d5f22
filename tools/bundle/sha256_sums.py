"""The SHA256SUMS file that lies beside published files, in the form that `sha256sum -c` checks:

    <64 lower-case hexadecimal digits>  <file name>

one line per file, in the order given.
"""

import hashlib


def sha256_sums(files):
    """The text of SHA256SUMS for `files`, a list of (plain name, bytes) pairs."""
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
