#!/usr/bin/env python3
"""Runtime archive benchmark: the launcher's reader under Wine against native tar.

usage: bench/tar_bench.py <arch build dir, e.g. build/x64> [work directory]

Makes a runtime-like archive (about 200 MiB unpacked: one large module file, native
libraries, jars, many small class-like and text files; compressible like real code),
then unpacks it three times with `tar xzf` and three times with tar_bench.exe under
Wine, and prints the best time of each and their ratio. The Wine figure is the whole
process (start-up included) with the prefix's wineserver already running.
"""
import os
import random
import shutil
import subprocess
import sys
import time

MIB = 1024 * 1024


def base_block(seed):
    """1 MiB of text and binary runs, compressing about 3:1 with gzip."""
    rnd = random.Random(seed)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyzLjava/_;()") for _ in range(rnd.randint(3, 12)))
             for _ in range(2000)]
    out = bytearray()
    while len(out) < MIB:
        if rnd.random() < 0.7:
            out += b" ".join(rnd.choice(words) for _ in range(rnd.randint(5, 40))) + b"\n"
        else:
            out += rnd.randbytes(rnd.randint(16, 200))
    return bytes(out[:MIB])


def make_tree(root):
    blocks = [base_block(s) for s in range(8)]
    rnd = random.Random(42)

    def content(size):
        parts, left = [], size
        while left > 0:
            block = rnd.choice(blocks)
            start = rnd.randrange(0, MIB - 4096)
            take = min(left, MIB - start)
            parts.append(block[start:start + take])
            left -= take
        return b"".join(parts)

    layout = [("lib", "modules", 1, 80 * MIB), ("bin", "lib%d.dll", 40, 1536 * 1024),
              ("lib/jars", "part%d.jar", 200, 200 * 1024)]
    total = 0
    for directory, pattern, count, size in layout:
        os.makedirs(os.path.join(root, directory), exist_ok=True)
        for i in range(count):
            name = pattern % i if "%" in pattern else pattern
            with open(os.path.join(root, directory, name), "wb") as f:
                f.write(content(size))
            total += size
    for i in range(3000):   # class-like and text files in a tree of packages
        directory = os.path.join(root, "classes", "p%d" % (i % 60), "q%d" % (i % 7))
        os.makedirs(directory, exist_ok=True)
        size = rnd.choice((600, 1500, 4000, 9000, 20000))
        with open(os.path.join(directory, "C%d.class" % i), "wb") as f:
            f.write(content(size))
        total += size
    return total


def best_of(runs, action, prepare):
    times = []
    for _ in range(runs):
        prepare()
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    build = os.path.abspath(sys.argv[1])
    arch = os.path.basename(build)
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "tar-bench"))
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    tree = os.path.join(work, "tree")
    unpacked = make_tree(os.path.join(tree, "jre"))
    archive = os.path.join(work, "jre.tar.gz")
    subprocess.run(["tar", "--format=gnu", "-czf", archive, "-C", tree, "."], check=True)
    files = sum(len(f) for _, _, f in os.walk(tree))
    print("archive: %d files, %.1f MiB unpacked, %.1f MiB compressed"
          % (files, unpacked / MIB, os.path.getsize(archive) / MIB))
    tar_stream_size = int(subprocess.run(f"gzip -dc '{archive}' | wc -c", shell=True, check=True,
                                         capture_output=True, text=True).stdout)

    target = os.path.join(work, "out")

    def fresh_target():
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)

    def native():
        subprocess.run(["tar", "xzf", archive, "-C", target], check=True)

    prefix = os.path.join(build, "wineprefix")
    subprocess.run([os.path.join(root, "cmake", "wine-prefix.sh"), prefix, "--start"], check=True)
    program = os.path.join(build, "bench", "tar_bench.exe")
    wine = ["/usr/lib/wine/wine64" if arch == "x64" else "/usr/lib/wine/wine"]
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    env.pop("DISPLAY", None)
    inner = []

    def launcher(*extra):
        result = subprocess.run(wine + [program, "Z:" + archive.replace("/", "\\"), "Z:" + target.replace("/", "\\"),
                                        str(tar_stream_size), *extra], env=env, check=True, capture_output=True,
                                text=True)
        inner.append(result.stdout.strip())

    try:
        native_time = best_of(3, native, fresh_target)
        launcher_time = best_of(3, launcher, fresh_target)
        untar_runs, inner[:] = list(inner), []
        walk_time = best_of(3, lambda: launcher("--no-log"), fresh_target)
        check = subprocess.run(["diff", "-r", os.path.join(tree, "jre"), os.path.join(target, "jre")],
                               capture_output=True, text=True)
    finally:
        subprocess.run([os.path.join(root, "cmake", "wine-prefix.sh"), prefix, "--stop"])
    print("native tar xzf:                    %.2f s" % native_time)
    print("untarJre under Wine (%s):         %.2f s   (in-process: %s)" % (arch, launcher_time, "; ".join(untar_runs)))
    print("archive walk without the log (%s): %.2f s   (in-process: %s)" % (arch, walk_time, "; ".join(inner)))
    print("ratio untarJre / native:           %.2f" % (launcher_time / native_time))
    print("ratio walk without log / native:   %.2f" % (walk_time / native_time))
    print("unpacked tree matches the source: %s" % ("yes" if check.returncode == 0 else "NO\n" + check.stdout[:2000]))
    shutil.rmtree(work, ignore_errors=True)
    return 0 if check.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
