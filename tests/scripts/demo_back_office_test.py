#!/usr/bin/env python3
"""The demonstration back office as scripts/demo.sh runs it: each device it signs in gets an id of its own, a
restart continues from the state it kept (session names and device ids go on, the password stays), the sign-in
details say what the till will show, and a port that is taken is named with the way to choose another.

    demo_back_office_test.py PROGRAM"""
import json
import os
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.request

PROGRAM = None
API = '/vantrel/v1'
# Only a guard against a hang: every wait below ends on what the server prints or answers.
GUARD_SECONDS = 120


class Server:
    """One run of the program, read until its greeting ends."""

    def __init__(self, folder, port=0):
        # The office page and the printers on free ports, whatever the back office's port.
        self.process = subprocess.Popen(
            [PROGRAM, str(port), '--page', '0', '--kitchen', '0', '--receipt', '0', '--tickets', os.path.join(folder, 'tickets'),
             '--store', os.path.join(folder, 'till', 'vantrel.sqlite'),
             '--state', os.path.join(folder, 'server-state.json'),
             '--sign-in', os.path.join(folder, 'sign-in.txt')],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, QT_QPA_PLATFORM='offscreen', ZARVO_DEMO_PASSWORD=''))
        self.greeting = []
        for line in self.process.stdout:
            self.greeting.append(line)
            if 'Tickets:' in line:
                break
        self.address = self.field('Server URL')
        self.password = self.field('Password')
        # What follows is read on, so that the server never waits on a full pipe.
        self.rest = threading.Thread(target=self.process.stdout.read, daemon=True)
        self.rest.start()

    def field(self, name):
        for line in self.greeting:
            if line.strip().startswith(name + ':'):
                return line.split(':', 1)[1].strip()
        raise AssertionError('no "%s" in the greeting:\n%s%s' % (name, ''.join(self.greeting),
                                                                 self.process.stderr.read()))

    def post(self, path, body, token=None):
        request = urllib.request.Request(self.address + API + path, data=json.dumps(body).encode(),
                                         headers={'Content-Type': 'application/json'}, method='POST')
        if token:
            request.add_header('Authorization', 'Bearer ' + token)
        with urllib.request.urlopen(request, timeout=GUARD_SECONDS) as answer:
            return json.loads(answer.read())

    def sign_in(self, device_uid):
        answer = self.post('/login', {'login': 'demo', 'password': self.password, 'device_uid': device_uid,
                                      'device_name': 'till'})
        return answer['token'], answer['device']['id']

    def open_session(self, token, uuid):
        answer = self.post('/session/open', {'local_uuid': uuid, 'opening_cash': 0, 'notes': '',
                                             'opened_at': '2026-01-01 08:00:00'}, token)
        return answer['session_id'], answer['name']

    def stop(self):
        """Stops it as the demonstration script does; its exit code."""
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(GUARD_SECONDS)
        self.rest.join(GUARD_SECONDS)
        self.process.stdout.close()
        self.process.stderr.close()
        return code


class DemoBackOffice(unittest.TestCase):
    def setUp(self):
        holder = tempfile.TemporaryDirectory()
        self.addCleanup(holder.cleanup)
        self.folder = holder.name

    def start(self, port=0):
        server = Server(self.folder, port)
        self.addCleanup(lambda: server.process.poll() is not None or server.stop())
        return server

    def test_devices_get_ids_of_their_own_and_a_restart_continues_the_names(self):
        first = self.start()
        token, till_a = first.sign_in('uid-a')
        self.assertEqual(first.sign_in('uid-b')[1], till_a + 1, 'another device, another id')
        self.assertEqual(first.sign_in('uid-a')[1], till_a, 'the same device again keeps its id')
        session_1, name_1 = first.open_session(token, 'session-1')
        self.assertEqual(name_1, 'POS/00001')
        self.assertEqual(first.open_session(token, 'session-1'), (session_1, name_1), 'a session sent again')
        self.assertIn('not signed in yet', first.field('The till'))
        self.assertEqual(first.stop(), 0)

        for kept in ('server-state.json', 'sign-in.txt'):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.folder, kept)).st_mode), 0o600, kept)
        with open(os.path.join(self.folder, 'sign-in.txt')) as details:
            self.assertIn(first.password, details.read())
        # The till signed in to this server meanwhile, as the sign-in screen records it.
        with sqlite3.connect(os.path.join(self.folder, 'till', 'vantrel.sqlite')) as store:
            store.execute("INSERT INTO server_profiles (id, base_url, login, user_id, user_name, device_id) "
                          "VALUES (1, ?, 'demo', 2, 'Administrator', ?)", (first.address, till_a))

        # The next run is another process on the same port, continuing from what the first kept.
        second = self.start(int(first.address.rsplit(':', 1)[1]))
        self.assertEqual(second.password, first.password)
        self.assertEqual(second.sign_in('uid-c')[1], till_a + 2, 'a third device after a restart')
        self.assertEqual(second.sign_in('uid-a')[1], till_a)
        session_2, name_2 = second.open_session(token, 'session-2')
        self.assertEqual(name_2, 'POS/00002')
        self.assertNotEqual(session_2, session_1)
        self.assertEqual(second.open_session(token, 'session-1'), (session_1, name_1))
        self.assertIn('signed in to this server', second.field('The till'))
        self.assertIn('PIN', second.field('The till'))
        self.assertEqual(second.stop(), 0)

        # On another port the till is signed in elsewhere, and the details say so.
        third = self.start()
        self.assertIn('signed in to ' + first.address, third.field('The till'))
        self.assertEqual(third.stop(), 0)

    def test_a_state_it_cannot_read_stops_it_and_says_how_to_start_afresh(self):
        with open(os.path.join(self.folder, 'server-state.json'), 'w') as state:
            state.write('{"back_office": {"held": 3}}')
        run = subprocess.run([PROGRAM, '0', '--state', os.path.join(self.folder, 'server-state.json')],
                             capture_output=True, text=True, timeout=GUARD_SECONDS,
                             env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
        self.assertEqual(run.returncode, 1)
        self.assertIn('cannot be read', run.stderr)
        self.assertIn('start afresh', run.stderr)

    def test_a_taken_port_is_named_with_the_way_to_choose_another(self):
        taken = socket.socket()
        self.addCleanup(taken.close)
        taken.bind(('127.0.0.1', 0))
        taken.listen()
        port = taken.getsockname()[1]
        cases = [('the back office', [str(port)]), ('the office page', ['0', '--page', str(port)]),
                 ('the printers', ['0', '--kitchen', str(port)])]
        for what, args in cases:
            with self.subTest(what):
                run = subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=GUARD_SECONDS,
                                     env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(what, run.stderr)
                self.assertIn(str(port), run.stderr)
                self.assertIn('ZARVO_DEMO_PORT', run.stderr)


if __name__ == '__main__':
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
