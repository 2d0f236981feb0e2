"""Prints the rows the benchmarks left in a file (bench/benchlib.py) as one table."""
import sys

rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
head = ["bench", "case", "kestrix (min/median/max)", "anchor (min/median/max)", "ratio", "target", ""]
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
for r in [head] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
missed = sum(r[-1] == "MISSED" for r in rows)
print(f"{len(rows)} targets: {len(rows) - missed} met, {missed} MISSED")
