"""What every benchmark shares: runs in interleaved pairs, min/median/max, and targets
that end in met or MISSED. A target's row also goes to the file $KESTRIX_BENCH_TABLE
names, for ./dev bench's table."""
import os
import statistics
import sys
import time

_missed = []


def spread(values, unit="ms", scale=1.0):
    """min/median/max of a list, as text."""
    v = [x * scale for x in values]
    digits = 1 if max(abs(x) for x in v) >= 10 else 2
    return f"{min(v):.{digits}f}/{statistics.median(v):.{digits}f}/{max(v):.{digits}f} {unit}"


def spawn(argv, stdout=None, env=None, cwd=None):
    """Runs a program to its end: (wall ms, cpu ms, peak resident KiB)."""
    t = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            if cwd:
                os.chdir(cwd)
            fd = os.open(stdout or os.devnull, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(fd, 1)
            os.execve(argv[0], argv, env if env is not None else os.environ)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter() - t) * 1000
    if status != 0:
        raise SystemExit(f"{argv[0]} failed with status {status}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss


def pairs(runs, ours, anchor):
    """Calls ours() and anchor() alternately, runs times each, the first of each pair
    alternating too; gives the two lists of results."""
    a, b = [], []
    for i in range(runs):
        if i % 2 == 0:
            a.append(ours())
            b.append(anchor())
        else:
            b.append(anchor())
            a.append(ours())
    return a, b


def target(bench, case, ours, anchor, limit, unit="ms", scale=1.0):
    """One target: median(ours) / median(anchor) <= limit. Prints the figures and met or MISSED."""
    mo, ma = statistics.median(ours), statistics.median(anchor)
    ratio = mo / ma if ma else float("inf")
    return check(bench, case, spread(ours, unit, scale), spread(anchor, unit, scale),
                 f"{ratio:.2f}x", f"<= {limit:.2f}x", ratio <= limit)


def check(bench, case, ours, anchor, ratio, text, met):
    """A target computed by the caller: ours and anchor as text."""
    report((bench, case, ours, anchor, ratio, text), met)
    return met


def report(row, met):
    verdict = "met" if met else "MISSED"
    if not met:
        _missed.append(row)
    bench, case, ours, anchor, ratio, text = row
    print(f"  {case}: kestrix {ours}  anchor {anchor}  ratio {ratio}  target {text}  {verdict}", flush=True)
    path = os.environ.get("KESTRIX_BENCH_TABLE")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write("\t".join((bench, case, ours, anchor, ratio, text, verdict)) + "\n")


def finish():
    """Exit status of the bench: 1 when a target was missed."""
    sys.exit(1 if _missed else 0)
