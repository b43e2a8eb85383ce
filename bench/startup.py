#!/usr/bin/env python3
"""Start-up time of korvel as whole processes, beside `curl --version`, which
loads the same TLS and HTTP libraries.

    bench/startup.py [path/to/korvel] [--runs N]

Prints the median wall time of each command over N runs (default 300) and its
ratio to curl's median; the goal is a ratio of at most 1.5 for each.
"""
import os
import statistics
import subprocess
import sys
import time

def run_once(argv):
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent"},
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"startup: {' '.join(argv)} failed")
    return elapsed

def median_ms(argv, runs):
    for _ in range(10):  # warm the page cache
        run_once(argv)
    return statistics.median(run_once(argv) for _ in range(runs)) / 1e6

def largest_help_page(korvel):
    # The root's children as the completion entry lists them.
    listing = subprocess.run([korvel, "__complete", ""], capture_output=True, text=True, check=True).stdout
    best, best_size = None, -1
    for line in listing.splitlines():
        word = line.split("\t", 1)[0]
        if not word or word.startswith(":"):
            continue
        size = len(subprocess.run([korvel, word, "--help"], capture_output=True, check=True).stdout)
        if size > best_size:
            best, best_size = word, size
    return best

def main():
    args = sys.argv[1:]
    runs = 300
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    korvel = args[0] if args else os.path.join(root, "build", "cmd", "korvel", "korvel")
    page = largest_help_page(korvel)
    cases = [["curl", "--version"], [korvel, "--version"], [korvel, "--help"], [korvel, page, "--help"]]
    curl = None
    print(f"{'command':<32} {'median ms':>10} {'vs curl':>8}   ({runs} runs each)")
    for argv in cases:
        ms = median_ms(argv, runs)
        if curl is None:
            curl = ms
        name = " ".join(["korvel"] + argv[1:]) if argv[0] == korvel else " ".join(argv)
        print(f"{name:<32} {ms:>10.3f} {ms / curl:>7.2f}x")

if __name__ == "__main__":
    main()
