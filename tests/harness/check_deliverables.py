#!/usr/bin/env python3
"""Checks built deliverables: no symbol table, nothing after the last section (so an
appended block starts where a reader expects it), and DLL imports only from Windows
system libraries (everything else is linked statically).

usage: check_deliverables.py <objdump> <file>...
"""
import re
import struct
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "ws2_32.dll", "version.dll",
    "shlwapi.dll", "uxtheme.dll", "dwmapi.dll", "wininet.dll", "winhttp.dll", "netapi32.dll",
    "userenv.dll", "psapi.dll", "mpr.dll", "ntdll.dll", "secur32.dll", "crypt32.dll",
    "windowscodecs.dll", "shcore.dll", "d2d1.dll", "rpcrt4.dll", "iphlpapi.dll", "sspicli.dll",
    "bcrypt.dll", "api-ms-win-core-synch-l1-2-0.dll",
}


def check(objdump, path):
    problems = []
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return [f"{path}: not a PE image"]
    sections, = struct.unpack_from("<H", data, pe + 6)
    symbols_at, symbol_count = struct.unpack_from("<II", data, pe + 12)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    if symbols_at or symbol_count:
        problems.append(f"{path}: carries a COFF symbol table (not stripped)")
    table = pe + 24 + optional_size
    end = 0
    for i in range(sections):
        raw_size, raw_at = struct.unpack_from("<II", data, table + i * 40 + 16)
        end = max(end, raw_at + raw_size)
    if end != len(data):
        problems.append(f"{path}: {len(data) - end} bytes after the last section")
    dump = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    for name in re.findall(r"DLL Name: (\S+)", dump):
        if name.lower() not in SYSTEM_DLLS:
            problems.append(f"{path}: imports {name}")
    return problems


def main():
    objdump, files = sys.argv[1], sys.argv[2:]
    problems = [p for f in files for p in check(objdump, f)]
    for p in problems:
        print(p)
    print(f"checked {len(files)} deliverables, {len(problems)} problems")
    return 1 if problems or not files else 0


if __name__ == "__main__":
    sys.exit(main())
