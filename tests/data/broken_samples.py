#!/usr/bin/env python3
"""Runs the data checker on copies of the shipped data, each spoiled by one
sample under broken/, and expects it to report the fault the sample names.

A sample file holds directives, then the lines to add:
    expect: TEXT          the checker must print a line containing TEXT
    drop: FILE REGEX      lines of FILE matching REGEX are removed first
    add: FILE             the lines after the directives are appended to FILE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def load_case(path):
    expect, drops, add, body = [], [], None, []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines) and (lines[i].startswith("#") or ":" in lines[i].split("\t")[0]
                              and lines[i].split(":")[0] in ("expect", "drop", "add")):
        line = lines[i]
        i += 1
        if line.startswith("#"):
            continue
        name, value = line.split(":", 1)
        value = value.strip()
        if name == "expect":
            expect.append(value)
        elif name == "drop":
            file, regex = value.split(" ", 1)
            drops.append((file, regex))
        elif name == "add":
            add = value
    body = [l for l in lines[i:] if l != ""]
    return expect, drops, add, body


def run_case(data_dir, case_path):
    expect, drops, add, body = load_case(case_path)
    if not expect:
        return f"{case_path}: no expect line"
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "data")
        shutil.copytree(data_dir, copy, ignore=shutil.ignore_patterns("__pycache__", "examples"))
        for file, regex in drops:
            path = os.path.join(copy, file)
            with open(path, encoding="utf-8") as f:
                kept = [l for l in f.read().split("\n") if not re.search(regex, l)]
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(kept))
        if add:
            with open(os.path.join(copy, add), "a", encoding="utf-8") as f:
                f.write("".join(l + "\n" for l in body))
        checker = os.path.join(copy, "tools", "check.py")
        run = subprocess.run([sys.executable, checker, copy], capture_output=True, text=True)
        if run.returncode == 0:
            return f"{os.path.basename(case_path)}: accepted, expected a fault"
        missing = [e for e in expect if e not in run.stdout]
        if missing:
            return (f"{os.path.basename(case_path)}: no fault containing {missing!r}; got:\n"
                    + run.stdout[:2000])
    return None


def main(argv):
    data_dir, cases_dir = argv[0], argv[1]
    cases = sorted(os.path.join(cases_dir, n) for n in os.listdir(cases_dir) if n.endswith(".case"))
    failed = 0
    for case in cases:
        problem = run_case(data_dir, case)
        if problem:
            failed += 1
            print("FAIL", problem)
        else:
            print("ok  ", os.path.basename(case))
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed or not cases else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
