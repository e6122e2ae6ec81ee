#!/usr/bin/env python3
"""The scripts that start a till: scripts/demo.sh names a taken port before it builds anything and offers other
ports only when it found all four of them free; scripts/run-till.sh --own-keyring runs the till in a private session
bus with a keyring of its own even where the desktop has a Secret Service, and hands it the desktop's accessibility
bus and a runtime folder."""
import os
import pwd
import random
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts')
# Only a guard against a hang: each script answers at once (the port check comes before any build).
GUARD_SECONDS = 60


def listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(('127.0.0.1', port)) == 0


class DemoPorts(unittest.TestCase):
    def hold(self, port):
        """Listens on the port, as a demonstration still running would."""
        held = socket.socket()
        self.addCleanup(held.close)
        held.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        held.bind(('127.0.0.1', port))
        held.listen()

    def free_base(self):
        """A port whose next 13 ports nobody listens on now, below the range the system takes ports for outgoing
        connections from, so that the cases below decide what is taken."""
        base = random.randrange(20000, 30000, 20)
        while any(listening(port) for port in range(base, base + 14)):
            base = 20000 + (base - 20000 + 20) % 10000
        return base

    def demo(self, port):
        """scripts/demo.sh, copied beside a build step that only says it was reached, so no test ever builds."""
        root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, root)
        os.mkdir(os.path.join(root, 'scripts'))
        shutil.copy(os.path.join(SCRIPTS, 'demo.sh'), os.path.join(root, 'scripts'))
        build = os.path.join(root, 'scripts', 'build-till.sh')
        with open(build, 'w') as f:
            f.write('#!/usr/bin/env bash\necho "reached the build"\nexit 3\n')
        os.chmod(build, 0o755)
        return subprocess.run(['bash', os.path.join(root, 'scripts', 'demo.sh')], capture_output=True, text=True,
                              timeout=GUARD_SECONDS, env=dict(os.environ, ZARVO_DEMO_PORT=str(port)))

    def test_a_taken_port_is_named_and_only_free_ports_are_offered(self):
        # The server's own port taken, and the first ports the script would think of too; then one of the three
        # after it.
        for taken_offset, also_taken in [(0, [10, 21]), (2, [])]:
            with self.subTest(taken=taken_offset):
                base = self.free_base()
                self.hold(base + taken_offset)
                for offset in also_taken:
                    self.hold(base + offset)
                run = self.demo(base)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn('Port %d is taken' % (base + taken_offset), run.stderr)
                offered = [int(word.split('=')[1]) for word in run.stderr.split() if word.startswith('ZARVO_DEMO_PORT=')]
                self.assertEqual(len(offered), 1, run.stderr)
                for port in range(offered[0], offered[0] + 4):
                    self.assertFalse(listening(port), 'port %d was offered but is taken:\n%s' % (port, run.stderr))
                if also_taken:
                    self.assertNotIn(offered[0], [base + 10, base + 20])
                self.assertNotIn('reached the build', run.stdout)


class RunTill(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder, True)
        # A program that says where it runs: its session bus, whether a Secret Service answers there, and the
        # accessibility bus and runtime folder it was given.
        self.program = os.path.join(self.folder, 'till')
        self.said = self.program + '.said'
        with open(self.program, 'w') as f:
            f.write('#!/usr/bin/env bash\n'
                    'owner=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus '
                    'org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -c "boolean true")\n'
                    'printf "%%s\\n" "$DBUS_SESSION_BUS_ADDRESS" "$owner" "${AT_SPI_BUS_ADDRESS:-none}" '
                    '"${XDG_RUNTIME_DIR:-none}" >"%s"\n' % self.said)
        os.chmod(self.program, 0o755)

    def test_own_keyring_keeps_the_desktops_accessibility_bus(self):
        home = os.path.join(self.folder, 'home')
        desktop_runtime = os.path.join(self.folder, 'desktop-runtime')
        temp = os.path.join(self.folder, 'tmp')
        for folder in (home, desktop_runtime, temp):
            os.makedirs(folder, mode=0o700)
        # A desktop's session bus, on which the accessibility bus is started as a desktop starts it; the till's
        # run leaves out the runtime folder, as a remote shell's does.
        desktop = ('dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus '
                   'org.a11y.Bus.GetAddress | tr -d "[:space:]" >"$1/accessibility"; '
                   'printf "%s" "$DBUS_SESSION_BUS_ADDRESS" >"$1/desktop-bus"; '
                   'env -u XDG_RUNTIME_DIR "$2" --own-keyring "$3"')
        run = subprocess.run(
            ['dbus-run-session', '--', 'bash', '-c', desktop, 'desktop', self.folder,
             os.path.join(SCRIPTS, 'run-till.sh'), self.program],
            capture_output=True, text=True, timeout=GUARD_SECONDS,
            env=dict(os.environ, HOME=home, XDG_RUNTIME_DIR=desktop_runtime, TMPDIR=temp,
                     XDG_DATA_HOME=os.path.join(self.folder, 'data')))
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(self.folder, 'accessibility')) as f:
            accessibility = f.read()
        with open(os.path.join(self.folder, 'desktop-bus')) as f:
            desktop_bus = f.read()
        with open(self.said) as f:
            bus, secrets, given_accessibility, runtime = f.read().splitlines()
        self.assertTrue(accessibility.startswith('unix:'), accessibility)
        self.assertNotEqual(bus, desktop_bus)
        self.assertEqual(secrets, '1')
        self.assertEqual(given_accessibility, accessibility)
        self.assertEqual(runtime, os.path.join(temp, 'runtime-' + pwd.getpwuid(os.getuid()).pw_name))
        self.assertEqual(stat.S_IMODE(os.stat(runtime).st_mode), 0o700)
        self.assertNotIn('Secret Service', run.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.folder, 'data', 'zarvo-pos', 'keyring-password')))


if __name__ == '__main__':
    unittest.main()
