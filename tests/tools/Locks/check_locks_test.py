#!/usr/bin/env python3
"""tools/check-locks.py over a fixture build in a temporary folder: a source
whose guarded member is read under its lock passes; the same read without the
lock fails, named by its file, whether the sources checked with it in one
run define the same names or turn the check off for themselves; a source
outside the product rooms is not checked; without Clang the check says it
is skipped and exits 77 (CTest's skip), never 0."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.realpath(os.path.join(HERE, "..", "..", ".."))
SCRIPT = os.path.join(ROOT, "tools", "check-locks.py")
# The Clang the build found (an argument), else the one on the PATH; None skips.
CLANG = shutil.which(sys.argv[1] if len(sys.argv) > 1 else "clang++") or shutil.which("clang++")

SOURCE = """#include "Platform/Mutex.h"
class Counter
{
public:
    int Read()
    {
%s
        return m_count;
    }

private:
    Threading::CMutex m_mutex;
    int m_count KR70_GUARDED_BY(m_mutex) = 0;
};
int Use() { return Counter().Read(); }
"""
LOCKED = "        Threading::CMutexLock lock(m_mutex);"


def run(files, clang=None):
    """Runs the check over `files` ({path below the root: text}), each compiled by g++ in the fixture's commands."""
    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder, "root")
        build = os.path.join(folder, "build")
        os.makedirs(build)
        commands = []
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            commands.append({"directory": build, "file": path,
                             "command": f"/usr/bin/c++ -DKR70_FIXTURE -I{ROOT} -g -fPIC -Wall -Werror -std=c++20 "
                                        f"-o x.o -c {path}"})
        with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as out:
            json.dump(commands, out)
        done = subprocess.run([sys.executable, SCRIPT, build, "--root", root, "--jobs", "2", "--clang", clang or CLANG],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr


class CheckLocksTest(unittest.TestCase):
    def test_a_read_under_its_lock_passes(self):
        code, out = run({"Dtm/Counter.cpp": SOURCE % LOCKED})
        self.assertEqual(code, 0, out)
        self.assertIn("check-locks: 1 sources, 0 failed", out)

    def test_a_read_without_its_lock_fails_named_by_its_file(self):
        code, out = run({"Dtm/Counter.cpp": SOURCE % LOCKED, "Platform/Faulty.cpp": SOURCE % ""})
        self.assertEqual(code, 1, out)
        self.assertIn("Platform/Faulty.cpp: the lock check fails", out)
        self.assertIn("reading variable 'm_count' requires holding mutex 'm_mutex'", out)
        self.assertNotIn("Dtm/Counter.cpp: the lock check fails", out)
        self.assertIn("check-locks: 2 sources, 1 failed", out)

    def test_sources_of_one_batch_that_define_the_same_name_each_pass_alone(self):
        code, out = run({"Dtm/Counter.cpp": SOURCE % LOCKED, "Dtm/Twin.cpp": SOURCE % LOCKED})
        self.assertEqual(code, 0, out)
        self.assertIn("check-locks: 2 sources, 0 failed", out)

    def test_a_source_that_turns_the_check_off_does_not_hide_the_next_sources_fault(self):
        quiet = '#pragma clang diagnostic ignored "-Wthread-safety"\n' + (SOURCE % "").replace("Counter", "Quiet").replace("int Use()", "int UseQuiet()")
        faulty = (SOURCE % "").replace("Counter", "Loud").replace("int Use()", "int UseLoud()")
        code, out = run({"Dtm/A.cpp": quiet, "Dtm/B.cpp": faulty, "Dtm/C.cpp": SOURCE % LOCKED})
        self.assertEqual(code, 1, out)
        self.assertIn("Dtm/B.cpp: the lock check fails", out)
        self.assertNotIn("Dtm/A.cpp: the lock check fails", out)
        self.assertNotIn("Dtm/C.cpp: the lock check fails", out)
        self.assertIn("check-locks: 3 sources, 1 failed", out)

    def test_sources_outside_the_product_rooms_are_not_checked(self):
        code, out = run({"tests/Faulty.cpp": SOURCE % "", "tools/Faulty.cpp": SOURCE % ""})
        self.assertEqual(code, 2, out)

    def test_without_clang_the_check_is_skipped_not_passed(self):
        code, out = run({"Dtm/Counter.cpp": SOURCE % LOCKED}, clang=os.path.join(ROOT, "no-such-clang++"))
        self.assertEqual(code, 77, out)
        self.assertIn("SKIPPED, the locks are not checked: no clang++ found", out)


if __name__ == "__main__":
    if CLANG is None:
        print("check_locks_test: SKIPPED, no clang++ found (tools/install-deps.sh installs it)", file=sys.stderr)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
