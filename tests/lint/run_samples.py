#!/usr/bin/env python3
"""Tests a lint script against its known-good and known-bad samples.

    run_samples.py <lint script> <samples folder>

The folder holds bad*.cpp, whose lines marked "lint: expected" the lint must report (and no
other line), and good*.cpp, where it must report nothing. The lint is run as it runs on the
sources, `<lint script> <root> <folder>`, and must print "path:line: ..." for each finding and exit
non-zero exactly when it found one.
"""
import pathlib
import re
import subprocess
import sys

FINDING = re.compile(r"^(?P<path>[^:\s]+):(?P<line>\d+):")
MARK = "lint: expected"


def run_lint(script, root, folder):
    done = subprocess.run([sys.executable, str(script), str(root), str(folder)],
                          capture_output=True, text=True, timeout=60)
    findings = set()
    for out_line in done.stdout.splitlines():
        m = FINDING.match(out_line)
        if m:
            findings.add((pathlib.Path(m["path"]).name, int(m["line"])))
    return done.returncode, findings, done.stdout + done.stderr


def main(argv):
    script, samples = pathlib.Path(argv[1]), pathlib.Path(argv[2]).resolve()
    root = samples.parent
    code, findings, output = run_lint(script, root, samples.name)
    expected = set()
    bad_files = good_files = 0
    for path in sorted(samples.glob("*.cpp")):
        if path.name.startswith("bad"):
            bad_files += 1
        elif path.name.startswith("good"):
            good_files += 1
        for number, text in enumerate(path.read_text().splitlines(), 1):
            if MARK in text:
                expected.add((path.name, number))
    problems = []
    if not bad_files or not good_files or not expected:
        problems.append(f"{samples} needs bad*.cpp with marked lines and good*.cpp")
    for name, line in sorted(expected - findings):
        problems.append(f"missed: {name}:{line}")
    for name, line in sorted(findings - expected):
        problems.append(f"reported, but allowed: {name}:{line}")
    if bool(findings) != (code != 0):
        problems.append(f"exit code {code} does not match {len(findings)} finding(s)")
    if problems:
        print(output)
        print("\n".join(problems))
        return 1
    print(f"{script.name}: {len(expected)} known-bad form(s) reported, the known-good ones not")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
