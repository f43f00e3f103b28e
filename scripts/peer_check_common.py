# What both peer checks share: stage's CSV tables and a tally of checks that prints mismatches.
import csv
import os


class Checks:
    def __init__(self):
        self.count = 0
        self.failures = []

    def __call__(self, ok, what):
        self.count += 1
        if not ok:
            self.failures.append(what)
            if len(self.failures) <= 20:
                print("peer-check: MISMATCH " + what)


def table(out, name):
    """(frame, object, index) -> the rest of a row of a stage CSV file in OUT."""
    rows = {}
    with open(os.path.join(out, name)) as f:
        for r in list(csv.reader(f))[1:]:
            rows[(int(r[0]), int(r[1]), int(r[2]))] = [float(v) for v in r[3:]]
    return rows
