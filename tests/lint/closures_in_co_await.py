#!/usr/bin/env python3
"""Fails when a lambda that captures by value is written inside a co_await expression.

GCC 12 destroys such a closure temporary twice when the full expression holds a co_await (a
captured shared pointer or string is released once too often and the heap is damaged). Build the
closure, or the task, in a statement of its own and await the named result instead:

    std::function<void()> capture = [picked] { ... };
    QCoro::Task<bool> picking = runPicker(..., std::move(capture));
    const bool chosen = co_await std::move(picking);

Closures that capture only `this` or by reference hold nothing to destroy and are allowed.

    closures_in_co_await.py <source root> [folder ...]
"""
import pathlib
import re
import sys

LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(\([^()]*\))?\s*(mutable\s*)?(->\s*[\w:<>, ]+?\s*)?\{")
CO_AWAIT = re.compile(r"\bco_await\b")


def blank_comments_and_strings(text):
    """Replaces comments and literals by spaces, keeping every newline where it was."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text[i] in "\"'":
            # Raw strings are rare here and hold no co_await; plain literals end at their quote.
            quote, j = text[i], i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def full_expression(code, at):
    """The statement around the co_await at |at|: from the last boundary before it to the ';'
    (or the closing bracket) that ends it."""
    start = max(code.rfind(c, 0, at) for c in ";{}") + 1
    depth, i = 0, at
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                break
        elif c == ";" and depth == 0:
            break
        i += 1
    return start, code[start:i]


def by_value_captures(capture_list):
    captures = [c.strip() for c in capture_list.split(",") if c.strip()]
    return [c for c in captures if c != "this" and not c.startswith("&")]


def check(path):
    code = blank_comments_and_strings(path.read_text(errors="replace"))
    found = set()
    for await_match in CO_AWAIT.finditer(code):
        start, statement = full_expression(code, await_match.start())
        for lam in LAMBDA.finditer(statement):
            risky = by_value_captures(lam.group(1))
            if risky:
                line = code.count("\n", 0, start + lam.start()) + 1
                found.add((line, ", ".join(risky)))
    return sorted(found)


def source_files(root, folders, skip=None):
    """The C++ files under |folders| of |root| (all sources without folders), outside |skip|."""
    for folder in folders or ["app", "engine", "host", "tests", "bench"]:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or not path.is_file():
                continue
            if skip is not None and skip in path.parents:
                continue
            yield path


def main(argv):
    root = pathlib.Path(argv[1])
    failures = 0
    for path in source_files(root, argv[2:]):
        for line, captures in check(path):
            print(f"{path.relative_to(root)}:{line}: closure capturing {captures} "
                  "inside a co_await expression")
            failures += 1
    if failures:
        print(f"{failures} closure(s) inside co_await expressions; see this script's header")
        return 1
    print("no closure that captures by value sits inside a co_await expression")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
