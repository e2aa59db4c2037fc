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


IDENTIFIER_END = re.compile(r"[\w]")
# Words after which a '[' opens a lambda, although they end like an expression.
INTRODUCING_WORDS = {"return", "co_return", "co_await", "co_yield", "throw", "case", "else", "do"}
SPECIFIERS = re.compile(r"\s*(mutable|constexpr|consteval|static)\b")


def skip_space(code, i):
    while i < len(code) and code[i].isspace():
        i += 1
    return i


def matching(code, i, opening, closing):
    """The index just past the bracket that closes the one at |i| (len(code) when unclosed)."""
    depth = 0
    while i < len(code):
        if code[i] == opening:
            depth += 1
        elif code[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(code)


def opens_lambda(code, at):
    """Whether the '[' at |at| can introduce a lambda: not a subscript, not an attribute."""
    if code.startswith("[[", at) or (at > 0 and code[at - 1] == "["):
        return False
    j = at - 1
    while j >= 0 and code[j].isspace():
        j -= 1
    if j < 0:
        return True
    if code[j] in ")]":
        return False
    if IDENTIFIER_END.match(code[j]):
        k = j
        while k >= 0 and IDENTIFIER_END.match(code[k]):
            k -= 1
        return code[k + 1:j + 1] in INTRODUCING_WORDS
    return True


def lambda_at(code, at):
    """(capture list, end of the body) of a lambda whose introducer starts at |at|, else None.
    Takes template parameters, parameter lists holding brackets, specifiers, noexcept with its
    condition, attributes and trailing return types of any form."""
    close = matching(code, at, "[", "]")
    if close >= len(code):
        return None
    captures = code[at + 1:close - 1]
    i = skip_space(code, close)
    if code.startswith("<", i):
        i = skip_space(code, matching(code, i, "<", ">"))
    if code.startswith("(", i):
        i = skip_space(code, matching(code, i, "(", ")"))
    while True:
        m = SPECIFIERS.match(code, i)
        if m:
            i = skip_space(code, m.end())
        elif code.startswith("noexcept", i):
            i = skip_space(code, i + len("noexcept"))
            if code.startswith("(", i):
                i = skip_space(code, matching(code, i, "(", ")"))
        elif code.startswith("[[", i):
            i = skip_space(code, matching(code, i, "[", "]"))
        elif code.startswith("requires", i):
            # A requires clause runs up to the body; its brackets are balanced.
            i += len("requires")
            while i < len(code) and code[i] != "{":
                i = matching(code, i, "(", ")") if code[i] == "(" else i + 1
        else:
            break
    if code.startswith("->", i):
        i += 2
        while i < len(code) and code[i] not in "{;":
            i = matching(code, i, "(", ")") if code[i] == "(" else i + 1
    if not code.startswith("{", i):
        return None
    return captures, matching(code, i, "{", "}")


def lambdas(code):
    """Every lambda of |code| as (start of its introducer, capture list, end of its body)."""
    found = []
    for m in re.finditer(r"\[", code):
        if opens_lambda(code, m.start()):
            lam = lambda_at(code, m.start())
            if lam:
                found.append((m.start(), lam[0], lam[1]))
    return found


def full_expression(code, at, lambda_starts):
    """The statement around the co_await at |at|: from the last boundary before it (stepping over
    the bodies of lambdas written earlier in the statement) to the ';' (or the closing bracket)
    that ends it."""
    i = at - 1
    depth = 0
    while i >= 0:
        c = code[i]
        if c == "}" and depth == 0 and i + 1 in lambda_starts:
            i = lambda_starts[i + 1] - 1
            continue
        if c in ")]":
            depth += 1
        elif c in "([":
            depth -= 1
            if depth < 0:
                depth = 0  # an enclosing condition or argument list: the statement goes on
        elif c in ";{}" and depth == 0:
            break
        i -= 1
    start = i + 1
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
    return start, i


def split_top_level(text):
    parts, depth, current = [], 0, []
    for c in text:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(c)
    parts.append("".join(current))
    return parts


def by_value_captures(capture_list):
    captures = [" ".join(c.split()) for c in split_top_level(capture_list) if c.strip()]
    return [c for c in captures if c != "this" and not c.startswith("&")]


def check(path):
    code = blank_comments_and_strings(path.read_text(errors="replace"))
    found_lambdas = lambdas(code)
    # The end of each lambda's body, to the start of its introducer.
    lambda_starts = {end: start for start, _, end in found_lambdas}
    found = set()
    for await_match in CO_AWAIT.finditer(code):
        start, end = full_expression(code, await_match.start(), lambda_starts)
        for at, captures, _ in found_lambdas:
            if start <= at < end:
                risky = by_value_captures(captures)
                if risky:
                    line = code.count("\n", 0, at) + 1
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
            if path.relative_to(root).parts[:3] == ("tests", "lint", "samples"):
                continue  # the lints' own known-bad samples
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
