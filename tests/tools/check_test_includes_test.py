"""scripts/check-test-includes.py on small source trees made here: which first
includes it accepts, which it reports, and its exit status."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ.get("TT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check-test-includes.py")

# Headers every tree has: two project headers, a fixture beside the tests that
# shadows a project path, and a test-support header.
BASE = {
    "engine/scene/Node.h": "#pragma once\n",
    "engine/renderer/Image.h": "#pragma once\n",
    "tests/engine/renderer/RenderFixture.h": "#pragma once\n",
    "tests/support/TestEnv.h": "#pragma once\n",
}


def run(files):
    """(exit status, output) of the check over BASE plus files."""
    with tempfile.TemporaryDirectory() as root:
        for rel, text in {**BASE, **files}.items():
            p = os.path.join(root, rel)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, "w") as f:
                f.write(text)
        r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return r.returncode, r.stdout


class FirstInclude(unittest.TestCase):
    CASES = [
        # (name, file, text, reported?)
        ("project header first", "tests/engine/scene/node_test.cpp",
         '// Nodes.\n#include "engine/scene/Node.h"\n\n#include <gtest/gtest.h>\n', False),
        ("project header from the test's own folder", "tests/engine/scene/node_test.cpp",
         '#include "../../../engine/scene/Node.h"\n', False),
        ("GoogleTest first", "tests/engine/scene/node_test.cpp",
         '#include <gtest/gtest.h>\n#include "engine/scene/Node.h"\n', True),
        ("standard header first", "tests/engine/scene/node_test.cpp",
         '#include <vector>\n#include "engine/scene/Node.h"\n', True),
        ("support header first", "tests/engine/scene/node_test.cpp",
         '#include "support/TestEnv.h"\n#include "engine/scene/Node.h"\n', True),
        ("fixture named like a project path", "tests/engine/renderer/draw_test.cpp",
         '#include "engine/renderer/RenderFixture.h"\n#include "engine/renderer/Image.h"\n', True),
        ("header that does not exist", "tests/engine/scene/node_test.cpp",
         '#include "engine/scene/Gone.h"\n', True),
        ("no include at all", "tests/engine/scene/node_test.cpp", "int x;\n", True),
        ("whole-program test without project headers", "tests/e2e/host_run_test.cpp",
         '#include <gtest/gtest.h>\n#include "support/TestEnv.h"\n', False),
        ("whole-program test that names a project header", "tests/e2e/host_run_test.cpp",
         '#include <gtest/gtest.h>\n#include "engine/scene/Node.h"\n', True),
        ("soak test without project headers", "tests/soak/soak_test.cpp",
         '#include <gtest/gtest.h>\n', False),
        ("not a test file", "tests/support/TestMain.cpp", "#include <gtest/gtest.h>\n", False),
    ]

    def test_cases(self):
        for name, rel, text, reported in self.CASES:
            with self.subTest(name):
                status, out = run({rel: text})
                self.assertEqual(status, 1 if reported else 0, out)
                self.assertEqual(rel in out, reported, out)

    def test_every_offender_is_listed_with_its_line(self):
        status, out = run({
            "tests/engine/scene/a_test.cpp": "// A.\n\n#include <gtest/gtest.h>\n",
            "tests/engine/scene/b_test.cpp": '#include "support/TestEnv.h"\n',
            "tests/engine/scene/c_test.cpp": '#include "engine/scene/Node.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("tests/engine/scene/a_test.cpp:3: first #include is <gtest/gtest.h>", out)
        self.assertIn('tests/engine/scene/b_test.cpp:1: first #include is "support/TestEnv.h"', out)
        self.assertNotIn("c_test.cpp", out)
        self.assertIn("2 test file(s)", out)


if __name__ == "__main__":
    unittest.main()
