#!/usr/bin/env python3
"""tools/check-positions.py over fixture trees in a temporary folder: a tree
whose log positions each name a function declared or defined in the tree
passes; a position that names a function of no class, one of another class,
or a function only tests/ or tools/ define fails, named by its file and line."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layering_test import run_check  # noqa: E402  the fixture trees' writer

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "check-positions.py")

# Positions of every accepted kind: a member defined in a source, one only
# declared in its class's header, a note after " - ", the constructor and
# the destructor.
SOUND = {
    "Framework/Logger.h": '#pragma once\nclass CLogger\n{\npublic:\n    void Configure(int level);\n};\n',
    "Framework/Logger.cpp": ('#include "Framework/Logger.h"\n'
                             'void CLogger::Configure(int level) { Log(u"CLogger::Configure"); }\n'),
    "Dtm/Core/Store.h": ('#pragma once\nclass CStore\n{\npublic:\n    CStore();\n    ~CStore();\n'
                         '    bool Load() { return Check(u"CStore::Load - the header"); }\n};\n'),
    "Dtm/Core/Store.cpp": ('#include "Dtm/Core/Store.h"\n'
                           'CStore::CStore() { Trace(u"CStore::CStore"); }\n'
                           'CStore::~CStore() { Trace(u"CStore::~CStore"); }\n'),
    "tests/Dtm/StoreTest.cpp": 'void CFixture::Helper() {}\n',
}


def run(files):
    return run_check(SCRIPT, files)


class CheckPositionsTest(unittest.TestCase):
    def test_a_tree_whose_positions_name_functions_passes(self):
        self.assertEqual(run(SOUND), (0, ""))

    def test_a_position_of_no_function_fails_with_its_file_and_line(self):
        # (the position written on line 2 of Dtm/Core/Use.cpp, the fault printed)
        cases = [
            # a function its class neither declares nor defines (renamed away)
            ('u"CStore::Save"', "CStore::Save"),
            # a function of another class
            ('u"CLogger::Load - on load"', "CLogger::Load"),
            # a class that does not exist
            ('u"CFoo::Bar"', "CFoo::Bar"),
            # defined only in tests/
            ('u"CFixture::Helper"', "CFixture::Helper"),
        ]
        for position, named in cases:
            with self.subTest(position=position):
                tree = dict(SOUND)
                tree["Dtm/Core/Use.cpp"] = f'#include "Dtm/Core/Store.h"\nvoid Use() {{ Log({position}); }}\n'
                code, out = run(tree)
                self.assertEqual(code, 1)
                self.assertEqual(out, f"Dtm/Core/Use.cpp:2: position names no function: {named}\n")

    def test_a_tree_without_sources_is_an_error(self):
        self.assertEqual(run({"README.md": "nothing\n"})[0], 2)


if __name__ == "__main__":
    unittest.main()
