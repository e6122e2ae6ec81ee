#!/usr/bin/env python3
"""Checks that the folders of src/ sit on floors: a folder includes only folders on lower floors.

The floors are the table that opens docs/ARCHITECTURE.md, one row per folder:

    | floor | `src/folder` | what it holds | what it may import |

A file belongs to the deepest folder of the table that holds it (`src/` itself is a row for the files directly in
it). The last cell names the folders it may import in backticks (`base`, `data`), or says "any lower floor". The
check fails, naming the files, when a file is in no folder of the table, when it includes a file of another folder
on the same or a higher floor or one its row does not name, when two folders reach each other, and when a row names
a folder that holds no sources. One pass over the `#include "..."` lines of src/.

Usage: check-floors.py [ROOT]   (ROOT is the checkout, by default the one holding this script)
"""
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*`src/([^`]*)`\s*\|([^|]*)\|([^|]*)\|\s*$')
NAMED = re.compile(r'`([^`]+)`')
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.mm', '.h.in')
ANY_LOWER = 'any lower floor'


class Row:
    def __init__(self, floor, may_import):
        self.floor = floor
        self.any_lower = ANY_LOWER in may_import.lower()
        self.may_import = {folder_named(name) for name in NAMED.findall(may_import)}


def folder_named(name):
    """A folder as the table writes it (`src/data`, `data`, `src/`) relative to src/."""
    name = name.strip().strip('/')
    return '' if name == 'src' else name.removeprefix('src/')


def read_floors(architecture):
    rows = {}
    if os.path.exists(architecture):
        with open(architecture, encoding='utf-8') as text:
            for line in text:
                row = ROW.match(line.rstrip('\n'))
                if row:
                    rows[folder_named('src/' + row.group(2))] = Row(int(row.group(1)), row.group(4))
    return rows


def folder_of(path, rows):
    """The deepest folder of the table that holds path ('' for a file directly in src/), or None."""
    parts = path.split('/')[:-1]
    if not parts:
        return '' if '' in rows else None
    while parts:
        name = '/'.join(parts)
        if name in rows:
            return name
        parts.pop()
    return None


def resolve(src, including, target):
    """The included file relative to src/: as the project writes includes, else beside the including file."""
    for base in ('', os.path.dirname(including)):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, '/')
        if not candidate.startswith('..') and os.path.isfile(os.path.join(src, candidate)):
            return candidate
    return None


def may_import(rows, here, there):
    row = rows[here]
    return row.any_lower or any(there == name or there.startswith(name + '/') for name in row.may_import)


def check(root):
    src = os.path.join(root, 'src')
    rows = read_floors(os.path.join(root, 'docs', 'ARCHITECTURE.md'))
    if not rows:
        return ['docs/ARCHITECTURE.md: no floors table ("| N | `src/folder` | holds | may import |")']
    problems = []
    used = set()
    edges = defaultdict(list)
    for directory, folders, files in os.walk(src):
        folders.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.relpath(os.path.join(directory, name), src).replace(os.sep, '/')
            here = folder_of(path, rows)
            if here is None:
                problems.append(f'src/{path}: its folder is on no floor of docs/ARCHITECTURE.md')
                continue
            used.add(here)
            with open(os.path.join(src, path), encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    include = INCLUDE.match(line)
                    target = include and resolve(src, path, include.group(1))
                    if not target:
                        continue
                    there = folder_of(target, rows)
                    if there is None or there == here:
                        continue
                    place = f'src/{path}:{number}: includes "{include.group(1)}"'
                    edges[(here, there)].append(place)
                    if rows[there].floor >= rows[here].floor:
                        problems.append(f'{place}, on floor {rows[there].floor} ({there or "src"}), not below '
                                        f'floor {rows[here].floor} ({here or "src"})')
                    elif not may_import(rows, here, there):
                        problems.append(f'{place}, of {there or "src"}, which the row of {here or "src"} '
                                        f'does not name')
    for name in sorted(set(rows) - used):
        problems.append(f'docs/ARCHITECTURE.md: src/{name} is on a floor but holds no sources')
    # Circles: two folders that reach each other, shown whatever the table says.
    graph = defaultdict(set)
    for here, there in edges:
        graph[here].add(there)
    for here, there in sorted(edges):
        if here < there and reaches(graph, there, here):
            back = next(h for h in sorted(graph) if (h, here) in edges and reaches(graph, there, h))
            problems.append(f'circle: {here or "src"} reaches {there or "src"}, which reaches it back; '
                            f'{edges[(here, there)][0]}; {edges[(back, here)][0]}')
    return problems


def reaches(graph, start, goal):
    seen, todo = set(), [start]
    while todo:
        node = todo.pop()
        if node == goal:
            return True
        if node not in seen:
            seen.add(node)
            todo.extend(graph[node])
    return False


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f'folder floors: {len(problems)} problem(s)')
        return 1
    print('folder floors: every include of src/ goes to a lower floor')
    return 0


if __name__ == '__main__':
    sys.exit(main())
