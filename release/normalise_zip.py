#!/usr/bin/env python3
"""Writes zip archives again so that their bytes depend on their contents alone.

    normalise_zip.py EPOCH ZIP...
    normalise_zip.py --time-of REFERENCE ZIP...

Each entry keeps its name and data; the entries are sorted by name and each gets the time EPOCH
(seconds since 1970, UTC), the mode 644 (755 for folders and programs) and no extra fields, so
nothing of the machine, the user or the time of the build remains. The data are compressed
anew, at level 9. With --time-of, the time is that of the first entry of REFERENCE, a zip this
script wrote (tools/sign-release.sh gives the signed release the unsigned one's time so).
"""
import calendar
import os
import sys
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1 January 1980, the earliest time a zip entry can hold


def normalise(path, stamp):
    with zipfile.ZipFile(path) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    entries.sort(key=lambda entry: entry[0].filename)
    temporary = path + ".normalising"
    with zipfile.ZipFile(temporary, "w") as target:
        for info, data in entries:
            folder = info.filename.endswith("/")
            program = folder or info.filename.lower().endswith(".exe")
            entry = zipfile.ZipInfo(info.filename, stamp)
            entry.create_system = 3  # Unix, so that the mode below is read
            mode = (0o40000 if folder else 0o100000) | (0o755 if program else 0o644)
            entry.external_attr = mode << 16 | (0x10 if folder else 0)  # 0x10: MS-DOS folder
            entry.compress_type = zipfile.ZIP_STORED if folder else zipfile.ZIP_DEFLATED
            target.writestr(entry, data, compresslevel=9)
    os.replace(temporary, path)


def time_of(path):
    """The time of the first entry of the zip at path, in seconds since 1970."""
    with zipfile.ZipFile(path) as reference:
        entries = reference.infolist()
        if not entries:
            raise ValueError(path + " holds no entry")
        return calendar.timegm(entries[0].date_time + (0, 0, 0))


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "--time-of":
        try:
            epoch = time_of(arguments[1])
        except (OSError, ValueError, zipfile.BadZipFile) as error:
            sys.stderr.write("normalise_zip.py: %s\n" % error)
            return 1
        paths = arguments[2:]
    elif len(arguments) >= 2 and arguments[0].isdigit():
        epoch = int(arguments[0])
        paths = arguments[1:]
    else:
        sys.stderr.write(__doc__)
        return 2
    stamp = time.gmtime(max(epoch, ZIP_EARLIEST))[:6]
    for path in paths:
        normalise(path, stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
