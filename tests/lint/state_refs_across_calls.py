#!/usr/bin/env python3
"""Fails when a reference into a notifier's state is used after a call that may replace that state.

StateNotifier::setState() swaps the held state for a new one and frees the old one once nobody
holds it. A reference taken from state() or readState() points into the old record, so after any
call that can reach setState() (a render that scrolls a list, a load, a signal) it dangles:

    const ChatState& state = notifier.state();
    render(state);                      // may set the state
    state.messages.last();              // use after free

Hold a snapshot instead, which keeps the record alive for as long as it is used:

    const auto state = notifier.stateSnapshot();
    render(*state);
    state->messages.last();

The check is deliberately simple: after the binding and before the reference's last use, no call
may go to this object (unqualified, through this or a member, whose names end in '_'); calls on
the reference itself, on other locals and parameters, and std:: or Qt helpers are taken as
harmless. A range-for over a part of a state counts as such a binding for its body.

    state_refs_across_calls.py <source root> [folder ...]
    state_refs_across_calls.py --self-test <samples folder>   (bad_*.cpp must fail, good_*.cpp pass)
"""
import pathlib
import re
import sys

from closures_in_co_await import blank_comments_and_strings, matching, source_files

# A local reference bound to something reached through state() or readState(...).
BINDING = re.compile(r"(?:[\w:<>,\s*]*?)&{1,2}\s*(\w+)\s*=\s*([^;{}]*?)\s*;")
RANGE_FOR = re.compile(r"\bfor\s*\(([^;()]*?)&{1,2}\s*(\w+)\s*:")
STATE_ACCESS = re.compile(r"\bstate\s*\(\s*\)|\breadState\s*\(")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*(?:<[^<>;{}()]*>)?\s*\(")
NOT_CALLS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "catch",
             "static_cast", "const_cast", "reinterpret_cast", "dynamic_cast", "noexcept",
             "co_return", "co_yield", "co_await", "throw", "case", "requires", "operator"}
# Getters of a state: they read it and cannot replace it.
READS = {"state", "readState", "stateSnapshot"}
# Free helpers that cannot reach a notifier.
HELPER = re.compile(r"^(?:std|Q[A-Z_]\w*|q[A-Z]\w*|qsizetype|qint64|int|bool|qreal|double)$")


def block_end(code, at):
    """Index of the '}' that closes the block holding position |at|."""
    depth = 0
    for i in range(at, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            if depth == 0:
                return i
            depth -= 1
    return len(code)


def chain_root(code, at):
    """The first name of the member chain whose call name starts at |at| (a.b().c( -> a)."""
    i = at
    root = None
    while True:
        j = i
        while j > 0 and (code[j - 1].isalnum() or code[j - 1] == "_"):
            j -= 1
        if j == i:
            return root
        root = code[j:i]
        k = j
        while k > 0 and code[k - 1].isspace():
            k -= 1
        if code[k - 2:k] in ("->", "::"):
            k -= 2
        elif k > 0 and code[k - 1] == ".":
            k -= 1
        else:
            return root
        while k > 0 and code[k - 1].isspace():
            k -= 1
        # Step back over a call's or subscript's brackets: a.b(x).c( -> a.b
        while k > 0 and code[k - 1] in ")]":
            close_c = code[k - 1]
            open_c = "(" if close_c == ")" else "["
            depth = 0
            m = k - 1
            while m >= 0:
                if code[m] == close_c:
                    depth += 1
                elif code[m] == open_c:
                    depth -= 1
                    if depth == 0:
                        break
                m -= 1
            k = max(m, 0)
            while k > 0 and code[k - 1].isspace():
                k -= 1
        i = k


def may_set_state(code, call, name):
    """Whether |call| may reach a notifier: a call of this object (unqualified, through this or
    a member, which here end in '_'), or of a function's result. A call on a local value or
    parameter other than the reference is taken as harmless, as is a std:: or Qt helper."""
    callee = call.group(1)
    root = chain_root(code, call.start(1) + len(callee))
    if root == name or callee in READS or HELPER.match(callee) or (root and HELPER.match(root)):
        return False
    if root == callee or root == "this" or root.endswith("_"):
        return True
    # A chain that starts with a call (chat().load()) is caught at that first call.
    return False


def risky_calls(code, name, start, end):
    """Calls in code[start:end] before the last use of |name| that are not reads through it."""
    uses = [m.start() for m in re.finditer(r"\b%s\b" % re.escape(name), code[start:end])]
    if not uses:
        return []
    last = start + uses[-1]
    found = []
    for call in CALL.finditer(code, start, last):
        callee = call.group(1)
        if callee in NOT_CALLS:
            continue
        if may_set_state(code, call, name):
            found.append((call.start(1), callee))
    return found


def check_code(code):
    found = []
    for b in BINDING.finditer(code):
        name, init = b.group(1), b.group(2)
        if not STATE_ACCESS.search(init) or "stateSnapshot" in init:
            continue
        end = block_end(code, b.end())
        for at, callee in risky_calls(code, name, b.end(), end):
            found.append((code.count("\n", 0, b.start(1)) + 1, name, callee,
                          code.count("\n", 0, at) + 1))
    for f in RANGE_FOR.finditer(code):
        name = f.group(2)
        open_paren = code.find("(", f.start())
        close_paren = matching(code, open_paren, "(", ")")
        range_expr = code[f.end():close_paren - 1]
        if not STATE_ACCESS.search(range_expr) or "stateSnapshot" in range_expr:
            continue
        body = close_paren
        while body < len(code) and code[body].isspace():
            body += 1
        body_end = matching(code, body, "{", "}") if code[body:body + 1] == "{" else code.find(";", body) + 1
        # Every call in the body may change the state being walked, reads of the element aside.
        for call in CALL.finditer(code, body, body_end):
            callee = call.group(1)
            if callee in NOT_CALLS:
                continue
            if not may_set_state(code, call, name):
                continue
            found.append((code.count("\n", 0, f.start()) + 1, name, callee,
                          code.count("\n", 0, call.start()) + 1))
    return sorted(set(found))


def check(path):
    return check_code(blank_comments_and_strings(path.read_text(errors="replace")))


def report(path, shown, findings):
    for line, name, callee, call_line in findings:
        print(f"{shown}:{line}: '{name}' refers into a notifier's state and is used after "
              f"{callee}() on line {call_line}, which may replace it; hold stateSnapshot()")


def self_test(samples):
    failures = 0
    for path in sorted(samples.glob("*.cpp")):
        findings = check(path)
        bad = path.name.startswith("bad_")
        if bad != bool(findings):
            print(f"{path.name}: expected {'a finding' if bad else 'none'}, got {findings}")
            failures += 1
    if failures:
        return 1
    print("every bad sample is caught and every good sample passes")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        return self_test(pathlib.Path(argv[2]))
    root = pathlib.Path(argv[1])
    failures = 0
    for path in source_files(root, argv[2:], skip=root / "tests" / "lint" / "samples"):
        findings = check(path)
        report(path, path.relative_to(root), findings)
        failures += len(findings)
    if failures:
        print(f"{failures} reference(s) into a state used across a call; see this script's header")
        return 1
    print("no reference into a notifier's state is used across a call that may replace it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
