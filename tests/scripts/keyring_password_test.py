#!/usr/bin/env python3
"""The keyring password file of scripts/run-till.sh: made once, readable by its user only, and durable before it is
relied on. Watched with strace: the new file and its folder are synced before the rename, the file and the
folder again after it."""
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'keyring-password.sh')


class KeyringPassword(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        self.password = os.path.join(self.folder, 'keyring-password')

    def make(self):
        subprocess.run(['bash', SCRIPT, self.password], check=True)

    def test_made_once_for_its_user_only(self):
        self.make()
        with open(self.password) as f:
            first = f.read()
        self.assertRegex(first, r'^[A-Za-z0-9+/]{43}=$')
        self.assertEqual(stat.S_IMODE(os.stat(self.password).st_mode), 0o600)
        self.make()
        with open(self.password) as f:
            self.assertEqual(f.read(), first)
        self.assertEqual(os.listdir(self.folder), ['keyring-password'])

    def test_a_kept_password_readable_by_others_is_narrowed(self):
        self.make()
        os.chmod(self.password, 0o644)
        with open(self.password) as f:
            kept = f.read()
        self.make()
        with open(self.password) as f:
            self.assertEqual(f.read(), kept)
        self.assertEqual(stat.S_IMODE(os.stat(self.password).st_mode), 0o600)

    def test_an_empty_file_is_made_again(self):
        open(self.password, 'w').close()
        self.make()
        self.assertGreater(os.path.getsize(self.password), 0)

    @unittest.skipUnless(shutil.which('strace'), 'strace is not installed')
    def test_synced_with_its_folder_before_and_after_the_rename(self):
        log = os.path.join(tempfile.mkdtemp(), 'calls')
        self.addCleanup(shutil.rmtree, os.path.dirname(log))
        subprocess.run(['strace', '-f', '-y', '-qq', '-o', log, '-e', 'trace=fsync,fdatasync,rename,renameat,renameat2',
                        'bash', SCRIPT, self.password], check=True)
        events = []
        with open(log) as f:
            for line in f:
                synced = re.search(r'f(?:data)?sync\(\d+<([^>]*)>\)\s+= 0', line)
                if synced:
                    events.append(('sync', synced.group(1)))
                elif re.search(r'rename\w*\(.*"' + re.escape(self.password) + r'".*\)\s+= 0', line):
                    events.append(('rename', self.password))
        self.assertIn(('rename', self.password), events, events)
        at = events.index(('rename', self.password))
        before, after = events[:at], events[at + 1:]
        self.assertIn(('sync', self.password + '.new'), before, events)
        self.assertIn(('sync', self.folder), before, events)
        self.assertIn(('sync', self.password), after, events)
        self.assertIn(('sync', self.folder), after, events)


if __name__ == '__main__':
    unittest.main()
