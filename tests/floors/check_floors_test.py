#!/usr/bin/env python3
"""The folder floors check: it passes on a tree whose includes go down and fails, naming the file, on each way a
tree can break its floors."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-floors.py')

TABLE = """# How it is built

| floor | folder | holds | may import |
|---|---|---|---|
| 0 | `src/base` | ground | nothing |
| 1 | `src/data` | store | `base` |
| 2 | `src/ui` | screens | any lower floor |
| 3 | `src/ui/home` | home | `ui`, `data` |
| 4 | `src/` | the library | any lower floor |

Text after the table.
"""

GOOD = {
    'src/base/clock.h': '#pragma once\n#include <QString>\n',
    'src/base/clock.cpp': '#include "base/clock.h"\n#include "clock.moc"\n',
    'src/data/store.h': '#pragma once\n#include "base/clock.h"\n#include "generated.h"\n',
    'src/ui/page.h': '#pragma once\n#include "data/store.h"\n#include "base/clock.h"\n',
    'src/ui/home/home.cpp': '#include "ui/page.h"\n#include "data/store.h"\n',
    'src/library.cpp': '#include "ui/home/home.cpp"\n',
}


class FloorsCheck(unittest.TestCase):
    def run_check(self, changes):
        with tempfile.TemporaryDirectory() as root:
            files = {'docs/ARCHITECTURE.md': TABLE, **GOOD, **changes}
            for path, text in files.items():
                if text is None:
                    continue
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                    f.write(text)
            done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_includes_that_go_down_pass(self):
        code, out = self.run_check({})
        self.assertEqual(code, 0, out)

    def test_each_break_fails_naming_the_file(self):
        cases = [
            ('upward include', {'src/base/clock.cpp': '#include "base/clock.h"\n#include "data/store.h"\n'},
             ['src/base/clock.cpp:2: includes "data/store.h", on floor 1 (data), not below floor 0 (base)',
              'circle: base reaches data, which reaches it back']),
            ('include on its own floor',
             {'docs/ARCHITECTURE.md': TABLE.replace('| 1 | `src/data`', '| 0 | `src/data`')},
             ['src/data/store.h:2: includes "base/clock.h", on floor 0 (base), not below floor 0 (data)']),
            ('subfolder includes its parent\'s floor upward',
             {'src/ui/page.h': '#pragma once\n#include "ui/home/home.h"\n', 'src/ui/home/home.h': '#pragma once\n'},
             ['src/ui/page.h:2: includes "ui/home/home.h", on floor 3 (ui/home), not below floor 2 (ui)']),
            ('a lower floor the row does not name',
             {'src/ui/home/home.cpp': '#include "ui/page.h"\n#include "base/clock.h"\n'},
             ['src/ui/home/home.cpp:2: includes "base/clock.h", of base, which the row of ui/home does not name']),
            ('an include written beside the file',
             {'src/base/clock.cpp': '#include "clock.h"\n#include "../data/store.h"\n'},
             ['src/base/clock.cpp:2: includes "../data/store.h", on floor 1 (data)']),
            ('a folder on no floor', {'src/extra/tool.cpp': '#include "base/clock.h"\n'},
             ['src/extra/tool.cpp: its folder is on no floor']),
            ('a floor without sources', {'src/library.cpp': None},
             ['docs/ARCHITECTURE.md: src/ is on a floor but holds no sources']),
            ('no table', {'docs/ARCHITECTURE.md': '# How it is built\n'}, ['no floors table']),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                code, out = self.run_check(changes)
                self.assertEqual(code, 1, out)
                for line in expected:
                    self.assertIn(line, out)


if __name__ == '__main__':
    unittest.main()
