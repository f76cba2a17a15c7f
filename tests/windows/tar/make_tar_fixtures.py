#!/usr/bin/env python3
"""Makes the archives the runtime-archive tests read.

usage: make_tar_fixtures.py <output directory>

runtime.tar.gz comes from the host's GNU tar (a "./" prefix, a long name, links and
a "K" long link entry, as real runtime archives have them). The other archives are
written block by block here, because tar refuses to store the unsafe or broken
entries they carry.
"""
import gzip
import os
import shutil
import subprocess
import sys

BLOCK = 512


def octal(value, width):
    return ("%0*o" % (width - 1, value)).encode() + b"\0"


def header(name, size=0, typeflag=b"0", size_field=None, magic=b"ustar  \0", link=b""):
    h = bytearray(BLOCK)
    h[0:len(name)] = name
    h[100:108] = octal(0o644, 8)
    h[108:116] = octal(0, 8)
    h[116:124] = octal(0, 8)
    h[124:136] = size_field if size_field is not None else octal(size, 12)
    h[136:148] = octal(0, 12)
    h[156:157] = typeflag
    h[157:157 + len(link)] = link
    h[257:265] = magic
    h[148:156] = b" " * 8
    h[148:156] = ("%06o\0 " % sum(h)).encode()
    return bytes(h)


def padded(data):
    return data + b"\0" * (-len(data) % BLOCK)


def entry(name, data=b"", typeflag=b"0", **kw):
    return header(name, len(data), typeflag, **kw) + padded(data)


def long_name(name_bytes):
    """A GNU long-name entry whose data is exactly name_bytes."""
    return header(b"././@LongLink", len(name_bytes), b"L") + padded(name_bytes)


def pattern(seed, size):
    out = bytearray(size)
    x = seed
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = x >> 16 & 0xFF
    return bytes(out)


END = b"\0" * (2 * BLOCK)


def write_gz(path, content):
    with gzip.open(path, "wb") as f:
        f.write(content)


def runtime_archive(out):
    tree = os.path.join(out, "runtime-tree")
    shutil.rmtree(tree, ignore_errors=True)
    deep = os.path.join(tree, "jre", "lib", "a-directory-name-that-is-long-enough", "to-push-the-path",
                        "past-one-hundred-bytes-of-the-name-field")
    os.makedirs(deep)
    os.makedirs(os.path.join(tree, "jre", "bin"))
    os.makedirs(os.path.join(tree, "jre", "lib", "ext"))
    with open(os.path.join(tree, "jre", "bin", "java.dll"), "wb") as f:
        f.write(pattern(1, 70000))   # three copy chunks, the last one short
    open(os.path.join(tree, "jre", "lib", "rt.jar"), "wb").close()
    with open(os.path.join(deep, "deep.txt"), "wb") as f:
        f.write(b"found through a long name\n")
    os.symlink("java.dll", os.path.join(tree, "jre", "bin", "link.dll"))
    os.link(os.path.join(tree, "jre", "bin", "java.dll"), os.path.join(tree, "jre", "bin", "hard.dll"))
    os.symlink("x" * 150, os.path.join(tree, "jre", "bin", "longlink.dll"))
    subprocess.run(["tar", "--format=gnu", "--sort=name", "-czf", os.path.join(out, "runtime.tar.gz"),
                    "-C", tree, "."], check=True)


def unsafe_archive(out):
    """Unsafe entries, each with data, between files that must come out intact."""
    unsafe = [b"../evil1.txt", b"a/../../evil2.txt", b"/evil3.txt", b"\\evil4.txt", b"C:evil5.txt",
              b"dir/dot./evil6.txt", b"dir/blank /evil7.txt", b"...", b"./"]
    content = entry(b"first.txt", pattern(2, 600))
    for i, name in enumerate(unsafe):
        content += entry(name, b"E" * (700 + i))
        content += entry(b"after%d.txt" % i, pattern(10 + i, 100 + 97 * i))
    content += entry(b"../evildir/", typeflag=b"5")
    content += entry(b"datadir/", b"D" * 600, typeflag=b"5") + entry(b"afterdir.txt", pattern(4, 333))
    content += long_name(b"../" + b"n" * 120 + b"\0") + entry(b"ignored", b"L" * 1500)
    content += entry(b"last.txt", pattern(3, 512))
    write_gz(os.path.join(out, "unsafe.tar.gz"), content + END + b"garbage after the end block")


def broken_archives(out):
    one = entry(b"one.txt", b"1" * 1000)
    cases = {
        "no-end": one,
        "dirs-only": entry(b"d1/", typeflag=b"5") + entry(b"d1/d2/", typeflag=b"5") + END,
        "cut-in-data": one[:BLOCK + 300],
        "no-magic": entry(b"one.txt", b"1" * 10, magic=b"xxxxx\0\0\0") + END,
        "letter-in-size": entry(b"one.txt", b"1" * 10, size_field=b"000000001x2\0") + END,
        "size-2gib": header(b"one.txt", size_field=b"20000000000\0") + END,
        "long-name-6000": long_name(b"n" * 6000) + entry(b"one.txt", b"1") + END,
        "orphan-file": entry(b"missing/one.txt", b"1") + END,
    }
    for name, content in cases.items():
        write_gz(os.path.join(out, name + ".tar.gz"), content)
    # A gzip stream cut short inside the data of its file, not just its tar content.
    data = gzip.compress(entry(b"one.txt", pattern(4, 100000)) + END)
    with open(os.path.join(out, "cut-gzip.tar.gz"), "wb") as f:
        f.write(data[:len(data) // 2])


def long_name_limit(out):
    name = b"/".join([b"p" * 99] * 60)[:5999]   # exactly 5999 bytes, no NUL
    assert len(name) == 5999
    content = long_name(name) + entry(b"ignored", typeflag=b"2", link=b"target")
    content += entry(b"ok.txt", b"ok")
    write_gz(os.path.join(out, "long-name-5999.tar.gz"), content + END)


def progress_archive(out):
    content = b"".join(entry(b"part%d.bin" % i, pattern(20 + i, 256 * 1024)) for i in range(4))
    write_gz(os.path.join(out, "progress.tar.gz"), content + END)


def many_files(out):
    content = b"".join(entry(b"file%d.txt" % i, pattern(30 + i, 40000)) for i in range(6))
    write_gz(os.path.join(out, "many.tar.gz"), content + END)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    runtime_archive(out)
    unsafe_archive(out)
    broken_archives(out)
    long_name_limit(out)
    progress_archive(out)
    many_files(out)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
