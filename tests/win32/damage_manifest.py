#!/usr/bin/env python3
"""Writes a copy of a module whose isolation manifest is damaged as one was found on site: the
end of its assembly, </assembly>, turned into a comment. The resource keeps its size: the
standalone declaration, which changes nothing here, gives the room, and blanks fill the rest.

  damage_manifest.py MODULE COPY
"""
import sys

STANDALONE = b' standalone="yes"'


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as module:
        data = module.read()
    start = data.index(b"<?xml")
    end = data.index(b"</assembly>", start) + len(b"</assembly>")
    manifest = data[start:end]
    damaged = manifest.replace(STANDALONE, b"", 1).replace(b"</assembly>", b"<!-- </assembly> -->")
    damaged += b" " * (len(manifest) - len(damaged))
    assert len(damaged) == len(manifest)
    with open(sys.argv[2], "wb") as out:
        out.write(data[:start] + damaged + data[end:])


if __name__ == "__main__":
    main()
