#!/usr/bin/env python3
"""Fails when a unit's compile command has the checkout's folder in it where the compiler cache
cannot take it out.

The cache's base folder is the clone (scripts/build.sh): it names the source file, the include
folders and the output relative to it, so a clone in another folder compiles to the same objects
and is served from what an earlier build made. A folder written into a definition
(-DDIR="/home/me/clone/build/screens") stays absolute and makes every unit of that program a miss
there. Places are named below the build or source folder instead (tests/support/test_paths.h),
which compiles the folders into one unit of its own.

    folder_free_units.py <build folder> <source folder>
    folder_free_units.py --self-test <samples folder>   (bad_*.json must fail, good_*.json pass)

A sample is a compile_commands.json whose units use /src as the source and /src/build as the
build folder.
"""
import json
import pathlib
import shlex
import sys

# Options whose path the cache names relative to its base folder.
PATH_OPTIONS = ("-I", "-isystem", "-iquote", "-include", "-o", "-c", "-MF", "-MT", "-MQ")
# The one unit that holds the folders, by design.
FOLDERS_UNIT = "tests/support/test_paths.cpp"


def findings(commands, build, source):
    source = source.rstrip("/")
    found = []
    for unit in commands:
        path = unit["file"]
        if path == f"{source}/{FOLDERS_UNIT}":
            continue
        args = unit.get("arguments") or shlex.split(unit["command"])
        previous = ""
        for arg in args[1:]:
            taken = previous in PATH_OPTIONS or arg == path
            previous = arg
            if taken:
                continue
            if any(arg.startswith(option + source) for option in PATH_OPTIONS):
                continue
            if arg.startswith(source) and not arg.startswith("-"):
                continue
            if source in arg:
                found.append(f"{path}:1: the checkout's folder is compiled in: {arg}")
    return found


def check(build, source):
    commands = json.loads((pathlib.Path(build) / "compile_commands.json").read_text())
    found = findings(commands, str(pathlib.Path(build).resolve()), str(pathlib.Path(source).resolve()))
    for line in found:
        print(line)
    return 1 if found else 0


def self_test(samples):
    problems = []
    paths = sorted(pathlib.Path(samples).glob("*.json"))
    if not any(p.name.startswith("bad") for p in paths) or not any(p.name.startswith("good") for p in paths):
        problems.append(f"{samples} needs bad_*.json and good_*.json")
    for path in paths:
        found = findings(json.loads(path.read_text()), "/src/build", "/src")
        if path.name.startswith("bad") and not found:
            problems.append(f"missed: {path.name}")
        if path.name.startswith("good") and found:
            problems.append(f"reported, but allowed: {path.name}: " + "; ".join(found))
    print("\n".join(problems) if problems else f"{len(paths)} samples as expected")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        sys.exit(self_test(sys.argv[2]))
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(check(sys.argv[1], sys.argv[2]))
