#!/usr/bin/env python3
"""The one comparison of what the build makes with its reviewed form
(tests/support/compare_expected.py), on planted copies: it must pass only
what agrees to the byte, fail a file that differs, is missing on either
side, or is skipped, and write the reviewed form only when told to update.

Usage: compare_expected_test.py
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SUPPORT = pathlib.Path(__file__).resolve().parents[1] / "support"
COMPARE = SUPPORT / "compare_expected.py"
sys.path.insert(0, str(SUPPORT))
from compare_expected import UPDATE  # noqa: E402


def compare(expected, *made, update=False):
    environment = {name: value for name, value in os.environ.items() if name != UPDATE}
    if update:
        environment[UPDATE] = "1"
    return subprocess.run(
        [sys.executable, COMPARE, expected, *made], capture_output=True, text=True, env=environment, check=False
    )


def write_tree(root, files):
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)


REVIEWED = {"entry.desktop": "Name=Game\nKeywords=a;b;\n", "share/tree.txt": "bin/game\n"}

# Each case: what the build made, whether the comparison must pass, and
# what it must say.
TREE_CASES = {
    "as_reviewed": (REVIEWED, 0, "is as"),
    "a_line_changed": ({**REVIEWED, "entry.desktop": "Name=Game\nKeywords=a;\n"}, 1, "-Keywords=a;b;"),
    "a_line_end_lost": ({**REVIEWED, "entry.desktop": "Name=Game\nKeywords=a;b;"}, 1, "differs"),
    "a_file_not_made": ({"entry.desktop": REVIEWED["entry.desktop"]}, 1, "made no"),
    "a_file_not_reviewed": ({**REVIEWED, "extra.txt": "x\n"}, 1, "extra.txt is missing"),
}


class Comparison(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.root = pathlib.Path(scratch.name)
        self.expected = self.root / "expected"
        write_tree(self.expected, REVIEWED)

    def test_trees(self):
        for case, (made_files, status, says) in TREE_CASES.items():
            with self.subTest(case):
                made = self.root / case
                write_tree(made, made_files)
                result = compare(self.expected, made)
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertIn(says, result.stdout)

    def test_single_files(self):
        for case, (made_files, status, says) in TREE_CASES.items():
            if "entry.desktop" not in made_files or len(made_files) != len(REVIEWED):
                continue
            with self.subTest(case):
                made = self.root / f"{case}.desktop"
                made.write_text(made_files["entry.desktop"])
                result = compare(self.expected / "entry.desktop", made)
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertIn(says, result.stdout)

    def test_a_reviewed_file_missing_fails(self):
        made = self.root / "made.desktop"
        made.write_text(REVIEWED["entry.desktop"])
        result = compare(self.root / "none.desktop", made)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("is missing", result.stdout)

    def test_nothing_made_fails(self):
        result = compare(self.expected, self.root / "not-made")
        self.assertEqual(result.returncode, 1, result.stdout)

    def test_update_writes_the_reviewed_form_and_then_it_holds(self):
        made = self.root / "made"
        write_tree(made, {"entry.desktop": "Name=Other\n"})
        self.assertEqual(compare(self.expected, made, update=True).returncode, 0)
        self.assertEqual({p.name for p in self.expected.rglob("*") if p.is_file()}, {"entry.desktop"})
        self.assertEqual((self.expected / "entry.desktop").read_text(), "Name=Other\n")
        self.assertEqual(compare(self.expected, made).returncode, 0)

    def test_outputs(self):
        # Each case: what the command prints and its status, whether the
        # comparison must pass, and what it must say.
        cases = {
            "as_reviewed": ("Name=Game\nKeywords=a;b;\n", 0, 0, "is as"),
            "a_line_changed": ("Name=Game\nKeywords=a;\n", 0, 1, "-Keywords=a;b;"),
            "the_command_failing": ("Name=Game\nKeywords=a;b;\n", 3, 1, "failed with status 3"),
        }
        for case, (printed, exit_status, status, says) in cases.items():
            with self.subTest(case):
                command = f"import sys; sys.stdout.write({printed!r}); sys.exit({exit_status})"
                result = compare(self.expected / "entry.desktop", "--output-of", sys.executable, "-c", command)
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertIn(says, result.stdout)


if __name__ == "__main__":
    unittest.main()
