#!/usr/bin/env python3
"""Checks that every test file includes the header it tests first, so that each
such header is seen to compile on its own.

    check-test-includes.py [ROOT]     (ROOT: the source tree; default: this script's parent)

A test file is tests/**/*_test.cpp. Its first #include must be a project
header: a quoted include that resolves (beside the file, from ROOT, or from
ROOT/tests, as the test targets search) to a header outside tests/. A system,
library or GoogleTest header, or a fixture or helper from tests/, does not
count. Whole-program tests (tests/e2e, tests/soak) that include no project
header at all drive the game from outside and have no header under test.
Prints one line per offending file and exits 1 when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
WHOLE_PROGRAM = ("tests/e2e/", "tests/soak/")


def includes(path):
    """(line number, quoted?, name) of each #include, in order."""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for n, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                out.append((n, m.group(1) == '"', m.group(2)))
    return out


def resolve(root, test_file, name):
    """The file a quoted include names, searched as the test targets do; None if missing."""
    for base in (os.path.dirname(test_file), root, os.path.join(root, "tests")):
        p = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(p):
            return p
    return None


def is_project_header(root, test_file, quoted, name):
    if not quoted:
        return False
    p = resolve(root, test_file, name)
    if p is None:
        return False
    rel = os.path.relpath(p, root).replace(os.sep, "/")
    return not rel.startswith("tests/") and not rel.startswith("../")


def test_files(root):
    for d, dirs, files in os.walk(os.path.join(root, "tests")):
        dirs.sort()
        for f in sorted(files):
            if f.endswith("_test.cpp"):
                yield os.path.join(d, f)


def problems(root):
    """(relative path, line, message) for each test file that breaks the rule."""
    root = os.path.abspath(root)
    out = []
    for path in test_files(root):
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        incs = includes(path)
        project = [i for i in incs if is_project_header(root, path, i[1], i[2])]
        if rel.startswith(WHOLE_PROGRAM) and not project:
            continue
        if not incs:
            out.append((rel, 1, "no #include; the header under test comes first"))
            continue
        n, quoted, name = incs[0]
        if is_project_header(root, path, quoted, name):
            continue
        shown = '"%s"' % name if quoted else "<%s>" % name
        if quoted and resolve(root, path, name) is None:
            why = "not found"
        elif quoted:
            why = "a test-support header"
        else:
            why = "a system or library header"
        out.append((rel, n, "first #include is %s (%s); the header under test comes first" % (shown, why)))
    return out


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = problems(root)
    for rel, n, msg in found:
        print("%s:%d: %s" % (rel, n, msg))
    if found:
        print("%d test file(s) do not include the header they test first" % len(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
