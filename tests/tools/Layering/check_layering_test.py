#!/usr/bin/env python3
"""tools/check-layering.py over fixture trees in a temporary folder: a tree
whose includes run down the rooms passes; one include put back up the rooms
(quoted, in angle brackets or relative to the includer), a sub-room of
Dtm/ or DeviceModel/ that includes one its table does not list, a sub-room
the table does not hold, a cast down to a class of another room or
sub-room, or a header's forward declaration of a class that only a room (or,
inside Dtm/ and DeviceModel/, a sub-room) it may not include declares fails,
named by its file and line."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "check-layering.py")

# A small tree with an include of every allowed kind.
SOUND = {
    "Platform/Core/Types.h": '#pragma once\n#include <vector>\n',
    "Common/Text.h": '#pragma once\n#include "Platform/Core/Types.h"\n',
    "Contracts/Kinds.h": '#pragma once\n#include "Platform/Core/Types.h"\n',
    "Framework/Logger.h": '#pragma once\n#include "Common/Text.h"\n#include "Contracts/Kinds.h"\n',
    "Dtm/Core/Core.cpp": '#include "Dtm/Core/Core.h"\n#include "Framework/Logger.h"\n#include "Dtm/Frame/State.h"\n',
    "Dtm/Frame/State.h": '#pragma once\n#include <vector>\n#include <libxml/tree.h>\n#include "../../Platform/Core/Types.h"\n',
    "Dtm/Frame/Channel.h": '#pragma once\nclass CChannel : public IChannel\n{\n};\n',
    "Dtm/Frame/Channel.cpp": 'auto* own = dynamic_cast<CChannel*>(channel);\n',
    "Dtm/Core/Core.h": '#pragma once\n#include "Beside.h"\n',
    "DeviceModel/Model.cpp": '#include "Dtm/Core/Core.h"\n',
    "DeviceModel/UI/Writer.h": '#pragma once\n#include "DeviceModel/Parameters/Value.h"\n',
    "DeviceModel/Methods/Page.cpp": '#include "DeviceModel/UI/Writer.h"\n#include <DeviceModel/Hart/Command.h>\n',
    "DtmSpecific/Tables.cpp": '#include "DeviceModel/Model.h"\n#include "Dtm/Core/Core.h"\n',
    "UI/Shell/Edit.cpp": '#include "Framework/Logger.h"\n#include "Contracts/Kinds.h"\n#include "UI/Shell/Edit.h"\n',
    "Modules/Lib/Module.cpp": '#include "UI/Shell/Edit.h"\n#include "DtmSpecific/Tables.h"\n',
    "tests/Dtm/CoreTest.cpp": '#include "Modules/Lib/Module.h"\n#include "DtmSpecific/Tables.h"\n',
    "tools/Frame/Frame.cpp": '#include "UI/Shell/Edit.h"\n#include "Dtm/Core/Core.h"\n',
}


def run_check(script, files):
    """The script's exit code and output over a tree of `files` ({path: text}) in a temporary folder."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, script, root], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout


def run(files):
    return run_check(SCRIPT, files)


class CheckLayeringTest(unittest.TestCase):
    def assertEachFailsWithItsLine(self, cases, extra=None):
        # Each (file, text, line): the sound tree (with `extra`) and that file
        # fails with exactly that line.
        for name, text, line in cases:
            with self.subTest(name=name, text=text):
                tree = dict(SOUND, **(extra or {}))
                tree[name] = text
                code, out = run(tree)
                self.assertEqual(code, 1, out)
                self.assertEqual(out.splitlines(), [line])

    def test_a_tree_whose_includes_run_down_passes(self):
        code, out = run(SOUND)
        self.assertEqual((code, out), (0, ""))

    def test_an_include_up_the_rooms_fails_with_its_file_and_line(self):
        # (file, its text with one include up the rooms on line 3, the line printed)
        cases = [
            ("Framework/Logger.h", '#pragma once\n#include "Common/Text.h"\n#include "Dtm/Core/Core.h"\n',
             'Framework/Logger.h:3: Framework includes Dtm: #include "Dtm/Core/Core.h"'),
            ("DeviceModel/Model.cpp", '#include "Dtm/Core/Core.h"\n\n#include "DtmSpecific/Tables.h"\n',
             'DeviceModel/Model.cpp:3: DeviceModel includes DtmSpecific: #include "DtmSpecific/Tables.h"'),
            ("UI/Shell/Edit.cpp", '#include "Framework/Logger.h"\n// the DTM\n  #  include "Dtm/Core/Core.h"\n',
             'UI/Shell/Edit.cpp:3: UI includes Dtm: #  include "Dtm/Core/Core.h"'),
            ("Platform/Core/Types.h", '#pragma once\n\n#include "Contracts/Kinds.h"\n',
             'Platform/Core/Types.h:3: Platform includes Contracts: #include "Contracts/Kinds.h"'),
            ("Contracts/Kinds.h", '#pragma once\n#include "Platform/Core/Types.h"\n#include "Common/Text.h"\n',
             'Contracts/Kinds.h:3: Contracts includes Common: #include "Common/Text.h"'),
            ("Dtm/Core/Core.cpp", '#include "Dtm/Core/Core.h"\n\n#include "tests/support/Fake.h"\n',
             'Dtm/Core/Core.cpp:3: Dtm includes tests: #include "tests/support/Fake.h"'),
            ("Framework/Logger.h", '#pragma once\n#include "Common/Text.h"\n#include <Dtm/Core/Core.h>\n',
             'Framework/Logger.h:3: Framework includes Dtm: #include <Dtm/Core/Core.h>'),
            ("Framework/Logger.h", '#pragma once\n#include "Common/Text.h"\n#include "../Dtm/Core/Core.h"\n',
             'Framework/Logger.h:3: Framework includes Dtm: #include "../Dtm/Core/Core.h"'),
            ("DeviceModel/Model.cpp", '#include "Dtm/Core/Core.h"\n\nauto* own = dynamic_cast<CChannel*>(channel);\n',
             'DeviceModel/Model.cpp:3: DeviceModel casts down to CChannel of Dtm/Frame: '
             'auto* own = dynamic_cast<CChannel*>(channel);'),
        ]
        self.assertEachFailsWithItsLine(cases)

    def test_a_sub_room_that_includes_one_its_table_does_not_list_fails_with_its_file_and_line(self):
        # (file, its text with the fault on line 3, the lines printed); Dtm/Core
        # includes Dtm/Frame in the sound tree, so the first case is a cycle.
        cases = [
            ("Dtm/Frame/State.h", '#pragma once\n\n#include "Dtm/Core/Core.h"\n',
             ['Dtm/Frame/State.h:3: Dtm/Frame includes Dtm/Core: #include "Dtm/Core/Core.h"']),
            ("DeviceModel/UI/Writer.h", '#pragma once\n\n#include <DeviceModel/Methods/Page.h>\n',
             ['DeviceModel/UI/Writer.h:3: DeviceModel/UI includes DeviceModel/Methods: '
              '#include <DeviceModel/Methods/Page.h>']),
            ("Dtm/Frame/State.h", '#pragma once\n\n#include "../Core/Core.h"\n',
             ['Dtm/Frame/State.h:3: Dtm/Frame includes Dtm/Core: #include "../Core/Core.h"']),
            ("DeviceModel/UI/Writer.h", '#pragma once\n\n#include "DeviceModel/Stray/Thing.h"\n',
             ['DeviceModel/UI/Writer.h:3: DeviceModel/UI includes DeviceModel/Stray: '
              '#include "DeviceModel/Stray/Thing.h"']),
            ("Dtm/Stray/Thing.h", '#pragma once\n\n#include "Dtm/Frame/State.h"\n',
             ['Dtm/Stray/Thing.h: Dtm/Stray is no sub-room of the table']),
        ]
        for name, text, lines in cases:
            with self.subTest(name=name, text=text):
                tree = dict(SOUND)
                tree[name] = text
                code, out = run(tree)
                self.assertEqual(code, 1, out)
                self.assertEqual(out.splitlines(), lines)

    def test_a_cast_down_to_a_class_of_another_sub_room_fails_with_its_file_and_line(self):
        # (file, its text with the cast on line 2, the line printed); the
        # sound tree's Dtm/Frame/Channel.h declares CChannel, its
        # Dtm/Frame/Channel.cpp casts to it (a cast inside the sub-room).
        hart = {"Dtm/HART/Address.h": '#pragma once\nclass KR70_CAPABILITY("a") CAddress final : public IBus\n{\n};\n',
                "DeviceModel/Parameters/EnumParameters.h":
                    '#pragma once\nclass CEnumParameter : public CPrimitiveParameter\n{\n};\n'}
        cases = [
            ("Dtm/Core/Core.cpp", '#include "Dtm/Frame/State.h"\nauto* own = dynamic_cast<CChannel*>(channel);\n',
             'Dtm/Core/Core.cpp:2: Dtm/Core casts down to CChannel of Dtm/Frame: '
             'auto* own = dynamic_cast<CChannel*>(channel);'),
            ("Dtm/Core/Core.cpp", '\n  static_cast<const CAddress &>(*received).Get();\n',
             'Dtm/Core/Core.cpp:2: Dtm/Core casts down to CAddress of Dtm/HART: '
             'static_cast<const CAddress &>(*received).Get();'),
            ("DeviceModel/UI/Writer.h", '#pragma once\nauto& a = reinterpret_cast<CAddress&>(bytes);\n',
             'DeviceModel/UI/Writer.h:2: DeviceModel/UI casts down to CAddress of Dtm/HART: '
             'auto& a = reinterpret_cast<CAddress&>(bytes);'),
            ("DtmSpecific/Tables.cpp", '\nif (auto* c = dynamic_cast< const CChannel* >(item))\n',
             'DtmSpecific/Tables.cpp:2: DtmSpecific casts down to CChannel of Dtm/Frame: '
             'if (auto* c = dynamic_cast< const CChannel* >(item))'),
            # A parameter's kind is a typed query of the parameter's, never a
            # cast from another sub-room of the device model.
            ("DeviceModel/Services/Export.cpp", '\nauto* e = dynamic_cast<CEnumParameter*>(parameter);\n',
             'DeviceModel/Services/Export.cpp:2: DeviceModel/Services casts down to CEnumParameter of '
             'DeviceModel/Parameters: auto* e = dynamic_cast<CEnumParameter*>(parameter);'),
        ]
        self.assertEachFailsWithItsLine(cases, hart)

    def test_casts_the_check_lets_pass(self):
        # A cast inside its sub-room, to a class no header declares (one of a
        # source's own), to a contract and a cast from Modules/.
        tree = dict(SOUND)
        tree.update({
            "Dtm/Frame/Other.cpp": 'auto& own = static_cast<CChannel&>(*channel);\n',
            "Dtm/Core/Local.cpp": 'class CLocal : public IBus {};\nauto* l = dynamic_cast<CLocal*>(bus);\n',
            "Dtm/Core/Query.cpp": 'auto* c = dynamic_cast<IChannel*>(item);\n',
            "Modules/Lib/Module.cpp": 'auto* c = dynamic_cast<CChannel*>(item);\n',
        })
        self.assertEqual(run(tree), (0, ""))

    def test_a_forward_declaration_of_a_class_of_a_room_above_fails_with_its_file_and_line(self):
        # (file, its text with the declaration on line 3, the line printed); the
        # sound tree's Dtm/Frame/Channel.h declares CChannel.
        above = {"DeviceModel/Parameters/Primitive.h":
                     '#pragma once\nclass CPrimitive : public IPrimitive\n{\n};\n'}
        cases = [
            # A contract of the DTM that hands out the device model's class.
            ("Dtm/DeviceModel/IParameter.h", '#pragma once\n\nclass CPrimitive;\n',
             'Dtm/DeviceModel/IParameter.h:3: Dtm/DeviceModel declares CPrimitive of DeviceModel/Parameters: '
             'class CPrimitive;'),
            ("Framework/Logger.h", '#pragma once\n#include "Common/Text.h"\n  struct CChannel ;\n',
             'Framework/Logger.h:3: Framework declares CChannel of Dtm/Frame: struct CChannel ;'),
            # A room beside, not below: UI may not include Dtm either.
            ("UI/Shell/Edit.h", '#pragma once\n\nclass CChannel;\n',
             'UI/Shell/Edit.h:3: UI declares CChannel of Dtm/Frame: class CChannel;'),
        ]
        self.assertEachFailsWithItsLine(cases, above)

    def test_a_forward_declaration_of_a_class_of_a_sub_room_beside_or_above_fails_with_its_file_and_line(self):
        # (file, its text with the declaration on line 3, the line printed).
        # Dtm/Frame and Dtm/DeviceModel are both at the bottom of Dtm/: neither
        # may name the other's class; DeviceModel/UI may not include
        # DeviceModel/Methods.
        declared = {
            "Dtm/Documents/DeviceType.h": '#pragma once\nclass CDeviceType : public IPersistence\n{\n};\n',
            "Dtm/DeviceModel/Environment.h": '#pragma once\nstruct CEnvironment\n{\n};\n',
            "DeviceModel/Hart/CommandStore.h": '#pragma once\nclass CCommandStore\n{\n};\n',
            "DeviceModel/Methods/Environment.h": '#pragma once\nclass CMethodEnvironment : public IEnvironment\n{\n};\n',
        }
        cases = [
            ("Dtm/DeviceModel/IDocuments.h", '#pragma once\n\nclass CChannel;\n',
             'Dtm/DeviceModel/IDocuments.h:3: Dtm/DeviceModel declares CChannel of Dtm/Frame: class CChannel;'),
            ("Dtm/Frame/IDevice.h", '#pragma once\n\nstruct CEnvironment;\n',
             'Dtm/Frame/IDevice.h:3: Dtm/Frame declares CEnvironment of Dtm/DeviceModel: struct CEnvironment;'),
            ("Dtm/Frame/IDevice.h", '#pragma once\n#include <vector>\nclass CDeviceType;\n',
             'Dtm/Frame/IDevice.h:3: Dtm/Frame declares CDeviceType of Dtm/Documents: class CDeviceType;'),
            ("DeviceModel/Parameters/Bases.h", '#pragma once\n\nclass CCommandStore;\n',
             'DeviceModel/Parameters/Bases.h:3: DeviceModel/Parameters declares CCommandStore of DeviceModel/Hart: '
             'class CCommandStore;'),
            ("DeviceModel/UI/Writer.h", '#pragma once\n\nclass CMethodEnvironment;\n',
             'DeviceModel/UI/Writer.h:3: DeviceModel/UI declares CMethodEnvironment of DeviceModel/Methods: '
             'class CMethodEnvironment;'),
        ]
        self.assertEachFailsWithItsLine(cases, declared)

    def test_a_waiting_declaration_passes_in_its_own_header_only_and_while_it_is_there(self):
        # The script's WAITING table names Dtm/DeviceModel/IDtmDocuments.h
        # with CDeviceType and CFunctionManager.
        waiting = {
            "Dtm/Documents/DeviceType.h": '#pragma once\nclass CDeviceType : public IPersistence\n{\n};\n',
            "Dtm/Functions/FunctionManager.h": '#pragma once\nclass CFunctionManager\n{\n};\n',
            "Dtm/DeviceModel/IDtmDocuments.h": '#pragma once\nclass CDeviceType;\nclass CFunctionManager;\n',
        }
        self.assertEqual(run(dict(SOUND, **waiting)), (0, ""))
        # (file, its text, the lines printed)
        cases = [
            ("Dtm/DeviceModel/IDtmDocuments.h", '#pragma once\nclass CDeviceType;\n',
             ['Dtm/DeviceModel/IDtmDocuments.h: CFunctionManager waits no longer: '
              'remove it from WAITING in tools/check-layering.py']),
            ("Dtm/DeviceModel/IDocuments.h", '#pragma once\nclass CDeviceType;\n',
             ['Dtm/DeviceModel/IDocuments.h:2: Dtm/DeviceModel declares CDeviceType of Dtm/Documents: '
              'class CDeviceType;']),
        ]
        for name, text, lines in cases:
            with self.subTest(name=name, text=text):
                tree = dict(SOUND, **waiting)
                tree[name] = text
                code, out = run(tree)
                self.assertEqual(code, 1, out)
                self.assertEqual(out.splitlines(), lines)

    def test_forward_declarations_the_check_lets_pass(self):
        # A class of a room below, of the room itself, of no header (a system
        # one), a declaration in a source, one in Modules/, and a class that
        # the room declares as well as a room above.
        tree = dict(SOUND)
        tree.update({
            "DeviceModel/Parameters/Primitive.h": '#pragma once\nclass CPrimitive : public IPrimitive\n{\n};\n',
            "DeviceModel/UI/Writer.h": '#pragma once\nclass CChannel;\nclass CPrimitive;\n',
            "Dtm/Core/Core.h": '#pragma once\nclass CChannel;\nclass CUnknown;\nstruct CSystemThing;\n',
            "Dtm/Core/Core.cpp": 'class CPrimitive;\n',
            "Modules/Lib/Module.h": '#pragma once\nclass CPrimitive;\n',
            "Dtm/Frame/Twice.h": '#pragma once\nclass CTwice\n{\n};\nclass CTwiceUser;\n',
            "DeviceModel/Model/Twice.h": '#pragma once\nclass CTwice\n{\n};\n',
            "Dtm/Documents/Uses.h": '#pragma once\nclass CTwice;\n',
            # Inside Dtm/ and DeviceModel/: a class of a sub-room the table
            # lists below, of the sub-room itself, and a header at the room's
            # top (no sub-room) that names a class of any sub-room.
            "Dtm/Documents/DeviceType.h": '#pragma once\nclass CDeviceType : public IPersistence\n{\n};\n',
            "Dtm/CoreImpl/Core.h": '#pragma once\nclass CDeviceType;\nclass CChannel;\n',
            "Dtm/Documents/Information.h": '#pragma once\nclass CDeviceType;\n',
            "DeviceModel/Hart/CommandStore.h": '#pragma once\nclass CCommandStore\n{\n};\n',
            "DeviceModel/Methods/Page.h": '#pragma once\nclass CCommandStore;\nclass CPrimitive;\n',
            "DeviceModel/Model.h": '#pragma once\nclass CCommandStore;\n',
        })
        self.assertEqual(run(tree), (0, ""))

    def test_the_sub_rooms_tables_hold_no_cycle(self):
        found = importlib.util.spec_from_file_location("check_layering", SCRIPT)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        for room, table in module.INNER.items():
            # Peel off the sub-rooms whose every listed sub-room is peeled already.
            left = dict(table)
            while left:
                lowest = [sub for sub, below in left.items() if not below & set(left)]
                self.assertTrue(lowest, f"{room}: a cycle among {sorted(left)}")
                for sub in lowest:
                    del left[sub]
            for sub, below in table.items():
                self.assertLessEqual(below, set(table), f"{room}/{sub} lists a sub-room the table does not hold")

    def test_a_root_without_rooms_is_refused(self):
        code, _ = run({"elsewhere/a.cpp": '#include "Dtm/Core/Core.h"\n'})
        self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
