#!/usr/bin/env python3
"""The headers-alone check: it passes on headers that make their own includes and fails, naming the header, on
one that leans on an include made by the file that includes it."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-headers.py')

HEADERS = {
    'src/base/name.h': '#pragma once\n#include <string>\ninline std::string name() { return "till"; }\n',
    'src/ui/title.h': '#pragma once\n#include "base/name.h"\ninline std::string title() { return name(); }\n',
    # Compiles in base/count.cpp, which includes <vector> first, but not alone.
    'src/base/count.h': '#pragma once\ninline int count(const std::vector<int> &v) { return int(v.size()); }\n',
    'src/base/windows_only.h': '#pragma once\n#include <windows.h>\n',
}


class HeadersCheck(unittest.TestCase):
    def run_check(self, headers):
        with tempfile.TemporaryDirectory() as root:
            for path, text in headers.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), 'w', encoding='utf-8') as out:
                    out.write(text)
            build = os.path.join(root, 'build')
            os.makedirs(build)
            commands = [{'directory': build, 'file': f'{root}/src/{folder}/x.cpp',
                         'command': f'c++ -std=c++20 -I{root}/src -o src/CMakeFiles/{target}.dir/x.cpp.o '
                                    f'-c {root}/src/{folder}/x.cpp'}
                        for folder, target in (('base', 'zarvo_core'), ('ui', 'zarvo_ui'))]
            with open(os.path.join(build, 'compile_commands.json'), 'w', encoding='utf-8') as out:
                json.dump(commands, out)
            return subprocess.run([sys.executable, CHECKER, build, root], capture_output=True, text=True)

    def test_headers_that_make_their_own_includes_pass(self):
        good = {path: text for path, text in HEADERS.items() if path != 'src/base/count.h'}
        result = self.run_check(good)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn('2 headers compiled alone, 0 problems', result.stdout)

    def test_a_header_missing_an_include_fails_by_name(self):
        result = self.run_check(HEADERS)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn('src/base/count.h: does not compile alone', result.stdout)
        self.assertIn('vector', result.stdout)
        self.assertNotIn('title.h', result.stdout)


if __name__ == '__main__':
    unittest.main()
