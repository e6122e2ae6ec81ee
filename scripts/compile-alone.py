#!/usr/bin/env python3
"""Compiles every header of src/, and every source file of src/, tests/ and bench/ that a batched build compiled in a
batch, alone (syntax only), and fails on any that does not compile so, naming it.

A build that compiles its files in batches hides a file's missing include that an earlier file of its batch made.
A build configured without options compiles every file alone, so a source file that leans on its batch breaks
such a build; this check finds it, and a header that leans on the file including it too.

Each file is compiled with the flags of the library or program it belongs to, read from the build's
compile_commands.json: a batch's command gives the flags of its target, and the batch (CMake's unity_*.cxx) names
the files it holds. The first file of a batch has nothing before it, so the batch compiled it alone already; a file
that the build compiled on its own needs no check either. A header that a source file compiled alone includes
first has then been compiled alone too (every source file includes its own header first), so only the others are
compiled on their own. Headers of the Windows layer (windows_*.h) are left to the cross build, and so are the
Windows sources, which no batch of this build holds.

Usage: compile-alone.py BUILD_DIR [ROOT]   (ROOT is the checkout, by default the one holding this script)
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

# Flags that name an output or the file to compile; the check gives its own.
DROPPED_WITH_VALUE = {'-o', '-c', '-MF', '-MT', '-MQ'}
DROPPED = {'-MD', '-MMD'}
BATCH = re.compile(r'unity_[0-9]+_cxx\.cxx$')
BATCHED_FILE = re.compile(r'^\s*#include\s+"([^"]+)"', re.MULTILINE)
FIRST_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def owner_of(relative):
    """The target whose flags a header compiles with, from its place in the checkout."""
    parts = relative.split('/')
    if parts[1] == 'host':
        return 'zarvo_host_layer' if parts[2] == 'win32' else 'zarvo_host'
    if parts[1] in ('ui', 'app'):
        return 'zarvo_ui'
    return 'zarvo_core'


def target_of(entry, command):
    marker = next((part for part in command if '.dir/' in part), entry.get('output', ''))
    return os.path.basename(marker.split('.dir/')[0]) if '.dir/' in marker else None


def flags_of(entry, command):
    """The compilation's command without its output and input, and without the compiler cache."""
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
    return kept


def read_build(build):
    """For each target, the flags of one of its compilations; each batch's files after its first, with the flags of
    the batch's target; and every source file the build compiled, in a batch or on its own."""
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as text:
        entries = json.load(text)
    targets = {}
    batched = []
    compiled = []
    for entry in entries:
        command = entry.get('arguments') or shlex.split(entry['command'])
        target = target_of(entry, command)
        if not target:
            continue
        flags = (flags_of(entry, command), entry['directory'])
        targets.setdefault(target, flags)
        path = os.path.normpath(os.path.join(entry['directory'], entry['file']))
        if BATCH.search(path):
            with open(path, encoding='utf-8') as text:
                files = [os.path.normpath(os.path.join(entry['directory'], file))
                         for file in BATCHED_FILE.findall(text.read())]
            batched.extend((file, flags) for file in files[1:])
            compiled.extend(files)
        else:
            compiled.append(path)
    return targets, batched, compiled


def first_includes(sources, source_root):
    """The headers of src/ that these source files include first."""
    found = set()
    for path in sources:
        if not path.startswith(source_root) or not os.path.isfile(path):
            continue
        with open(path, encoding='utf-8') as text:
            first = FIRST_INCLUDE.search(text.read())
        if first:
            for base in (source_root, os.path.dirname(path)):
                header = os.path.normpath(os.path.join(base, first.group(1)))
                if os.path.isfile(header):
                    found.add(header)
                    break
    return found


def headers(root):
    for directory, folders, files in os.walk(os.path.join(root, 'src')):
        folders.sort()
        for name in sorted(files):
            if name.endswith('.h') and not name.startswith('windows_'):
                yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, '/')


def jobs_of(build, root):
    targets, batched, compiled = read_build(build)
    source_root = os.path.join(root, 'src') + os.sep
    covered = first_includes(compiled, source_root)
    jobs = []
    problems = []
    for relative in headers(root):
        if os.path.join(root, relative) in covered:
            continue
        owner = owner_of(relative)
        if owner not in targets:
            problems.append(f'{relative}: no compilation of {owner} in {build}')
            continue
        jobs.append((relative, *targets[owner]))
    sources = 0
    checked_roots = tuple(os.path.join(root, folder) + os.sep for folder in ('src', 'tests', 'bench'))
    for path, (command, directory) in batched:
        if path.startswith(checked_roots):
            jobs.append((os.path.relpath(path, root).replace(os.sep, '/'), command, directory))
            sources += 1
    return jobs, problems, sources


def check(build, root):
    jobs, problems, sources = jobs_of(build, root)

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
    return len(jobs) - sources, sources, problems


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    root = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), '..'))
    headers_count, sources_count, problems = check(build, root)
    for problem in problems:
        print(problem)
    print(f'{sources_count} batched source files and {headers_count} headers that no source file includes first '
          f'compiled alone, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
