#!/usr/bin/env python3
"""Compiles every header of src/ alone, syntax only, and fails on any that does not compile so.

A build that compiles its files in batches hides a header's missing include that an earlier file of the batch
made; this check finds it. Each header is compiled with the flags of the library or program it belongs to, read
from the build's compile_commands.json: a header of src/ui sees the screens' include paths, a header of src/sync
the core's only. Headers of the Windows layer (windows_*.h) are left to the cross build.

Usage: check-headers.py BUILD_DIR [ROOT]   (ROOT is the checkout, by default the one holding this script)
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

# Flags that name an output or the file to compile; the check gives its own.
DROPPED_WITH_VALUE = {'-o', '-c', '-MF', '-MT', '-MQ'}
DROPPED = {'-MD', '-MMD'}


def owner_of(relative):
    """The target whose flags a header compiles with, from its place in the checkout."""
    parts = relative.split('/')
    if parts[1] == 'host':
        return 'zarvo_host_layer' if parts[2] == 'win32' else 'zarvo_host'
    if parts[1] in ('ui', 'app'):
        return 'zarvo_ui'
    return 'zarvo_core'


def flags_by_target(build):
    """For each target, the command of one of its compilations, without output and input."""
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as text:
        entries = json.load(text)
    found = {}
    for entry in entries:
        command = entry.get('arguments') or shlex.split(entry['command'])
        marker = next((part for part in command if '.dir/' in part), entry.get('output', ''))
        target = os.path.basename(marker.split('.dir/')[0]) if '.dir/' in marker else None
        if not target or target in found:
            continue
        # The compiler cache, when it leads, is left out: a syntax check makes nothing to keep.
        if os.path.basename(command[0]) == 'ccache':
            command = command[1:]
        kept = []
        skip = False
        for part in command:
            if skip:
                skip = False
            elif part in DROPPED_WITH_VALUE:
                skip = True
            elif part not in DROPPED and part != entry['file']:
                kept.append(part)
        found[target] = (kept, entry['directory'])
    return found


def headers(root):
    for directory, folders, files in os.walk(os.path.join(root, 'src')):
        folders.sort()
        for name in sorted(files):
            if name.endswith('.h') and not name.startswith('windows_'):
                yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, '/')


def check(build, root):
    targets = flags_by_target(build)
    jobs = []
    problems = []
    for relative in headers(root):
        owner = owner_of(relative)
        if owner not in targets:
            problems.append(f'{relative}: no compilation of {owner} in {build}')
            continue
        jobs.append((relative, *targets[owner]))

    def compile_alone(job):
        relative, command, directory = job
        source = f'#include "{os.path.join(root, relative)}"\n'
        result = subprocess.run(command + ['-fsyntax-only', '-x', 'c++', '-'], input=source, text=True,
                                capture_output=True, cwd=directory)
        return relative, result

    workers = len(os.sched_getaffinity(0)) if hasattr(os, 'sched_getaffinity') else os.cpu_count()
    with concurrent.futures.ThreadPoolExecutor(max(1, workers)) as pool:
        for relative, result in pool.map(compile_alone, jobs):
            if result.returncode != 0:
                problems.append(f'{relative}: does not compile alone\n{result.stderr.strip()}')
    return len(jobs), problems


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    root = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), '..'))
    count, problems = check(build, root)
    for problem in problems:
        print(problem)
    print(f'{count} headers compiled alone, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
