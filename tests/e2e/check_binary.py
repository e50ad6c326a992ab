#!/usr/bin/env python3
"""Reads the built module with independent tools (readpe for the export table,
exiftool for the version block) and checks both against what hosts expect."""
import json
import re
import subprocess
import sys

EXPORTS = {
    "CambiarTamanoW": 1, "CambiarTamano": 2, "CambiarAltura": 3,
    "getServerPublicTW": 4, "getServerNameNetW": 5, "getServerGuidNetW": 6,
    "VelLoadDllW": 7, "getServerPublicT": 8, "getServerNameNet": 9,
    "getServerGuidNet": 10, "VelUnLoadDll": 11, "VelLoadDll": 12,
}
VERSION = {
    "FileDescription": "Cliente Generacion Plano Interface OnBase",
    "FileVersionNumber": "20.0.2.1",
    "ProductVersionNumber": "20.0.0.0",
    "PEType": "PE32",
}


def exports(path):
    text = subprocess.run(["readpe", "-e", path], check=True, capture_output=True, text=True).stdout
    found = {}
    for ordinal, name in re.findall(r"Ordinal:\s+(\d+)\s+Address:\s+\S+\s+Name:\s+(\S+)", text):
        found[name] = int(ordinal)
    return found


def main(path):
    failures = []
    found = exports(path)
    if found != EXPORTS:
        failures.append(f"exports differ: {sorted(found.items(), key=lambda kv: kv[1])}")
    info = json.loads(subprocess.run(["exiftool", "-j", path], check=True,
                                     capture_output=True, text=True).stdout)[0]
    for key, want in VERSION.items():
        if str(info.get(key)) != want:
            failures.append(f"{key}: {info.get(key)!r}, expected {want!r}")
    if not path.endswith(".pmxl"):
        failures.append(f"file name {path} does not end in .pmxl")
    for f in failures:
        print("FAIL", f)
    print(f"{len(EXPORTS) + len(VERSION) + 1 - len(failures)} checks passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
