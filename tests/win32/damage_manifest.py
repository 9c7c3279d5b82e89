#!/usr/bin/env python3
"""Writes a copy of a module whose isolation manifest is damaged as one was found on site: the
end of its assembly, </assembly>, turned into a comment. With --version TEXT the manifest stays
well-formed, of the loader's shape, and its assemblyIdentity's version becomes TEXT instead (one
that is not four numbers, which the system refuses). The resource keeps its size: the
standalone declaration, which changes nothing here, gives the room, and blanks fill the rest.

  damage_manifest.py [--version TEXT] MODULE COPY
"""
import re
import sys

STANDALONE = b' standalone="yes"'


def main():
    args = sys.argv[1:]
    version = None
    if args[:1] == ["--version"] and len(args) > 1:
        version = args[1].encode()
        args = args[2:]
    if len(args) != 2:
        sys.exit(__doc__)
    with open(args[0], "rb") as module:
        data = module.read()
    start = data.index(b"<?xml")
    end = data.index(b"</assembly>", start) + len(b"</assembly>")
    manifest = data[start:end]
    damaged = manifest.replace(STANDALONE, b"", 1)
    if version is None:
        damaged = damaged.replace(b"</assembly>", b"<!-- </assembly> -->")
    else:
        damaged = re.sub(rb'(<assemblyIdentity [^>]*version=")[^"]*"',
                         lambda found: found.group(1) + version + b'"', damaged, count=1)
    damaged += b" " * (len(manifest) - len(damaged))
    assert len(damaged) == len(manifest)
    with open(args[1], "wb") as out:
        out.write(data[:start] + damaged + data[end:])


if __name__ == "__main__":
    main()
