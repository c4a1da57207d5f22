"""The checksum manifest that the launcher checks its carried pack files against.

One line per file, in the order given, with the SHA-256 digest in lower-case hexadecimal:

    {
      "zarnek.hmod": "<64 digits>",
      "zarnek-orders.zip": "<64 digits>"
    }
"""

import hashlib
import json


def checksum_manifest(files):
    """The manifest text of `files`, a list of (plain name, bytes) pairs."""
    lines = [f"  {json.dumps(name)}: {json.dumps(hashlib.sha256(data).hexdigest())}"
             for name, data in files]
    return "{\n" + ",\n".join(lines) + "\n}\n"
