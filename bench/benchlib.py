"""What every benchmark shares: runs in interleaved pairs, min/median/max, and targets
that end in met or MISSED. A target's row also goes to the file $KESTRIX_BENCH_TABLE
names, for ./dev bench's table."""
import os
import statistics
import subprocess
import sys
import tempfile

_missed = []


def spread(values, unit="ms", scale=1.0):
    """min/median/max of a list, as text."""
    v = [x * scale for x in values]
    digits = 1 if max(abs(x) for x in v) >= 10 else 2
    return f"{min(v):.{digits}f}/{statistics.median(v):.{digits}f}/{max(v):.{digits}f} {unit}"


_runner = None


def use_build(build):
    """The build whose kestrix-bench-run spawn() measures programs through."""
    global _runner
    _runner = os.path.join(os.path.abspath(build), "bench", "kestrix-bench-run")


def spawn(argv, stdout=None, env=None, cwd=None):
    """Runs a program to its end: (wall ms, cpu ms, peak resident KiB), all of the program
    alone. A child forked from this Python carries its ten megabytes into its peak even
    after exec; kestrix-bench-run is forked from a small static program instead."""
    if _runner is None:
        raise SystemExit("benchlib.use_build(BUILD) first")
    fd, result = tempfile.mkstemp(prefix="kestrix-bench-")
    os.close(fd)
    try:
        status = subprocess.run([_runner, result, stdout or os.devnull] + list(argv),
                                env=env if env is not None else os.environ, cwd=cwd).returncode
        if status != 0:
            raise SystemExit(f"{argv[0]} failed with status {status}")
        with open(result, encoding="ascii") as f:
            wall, cpu, peak = f.read().split()
    finally:
        os.unlink(result)
    return float(wall), float(cpu), int(peak)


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
