#!/usr/bin/env python3
"""Checks that every #include "..." in the tree points down the layer table.

Usage: check-layers.py [ROOT]      check the tree (default: the repository)
       check-layers.py --self-test  show that an upward include is caught

A folder's own headers are always allowed. When a file moves, its includers move
with it: an old path is not kept alive. Exit status 1 on any violation.
"""

import os
import re
import sys
import tempfile

# Folder -> folders it may include, besides itself. The most specific folder
# (longest prefix) of a file decides. Keep in step with docs/ARCHITECTURE.md.
BASE = ["abi"]
CORE_BELOW = ["metadata", "toolsapi", "platform"] + BASE
LAYERS = {
    # Contracts and leaf libraries: the standard library only.
    "abi": [],
    # Codecs at the bottom, standard library only: the sound library in
    # platform/, the plug-in and melvox-cli's decode command use them.
    "codec": [],
    "platform": ["codec"] + BASE,
    "toolsapi": ["platform"] + BASE,
    "metadata": ["toolsapi", "platform"] + BASE,
    "plugin/engine": ["platform", "codec"] + BASE,
    "plugin/api": ["plugin/engine", "platform", "codec"] + BASE,
    "plugin": ["plugin/api", "plugin/engine", "platform", "codec"] + BASE,
    "core/database": CORE_BELOW,
    "core/playback": ["core/database"] + CORE_BELOW,
    "core/playlist": ["core/playback", "core/database"] + CORE_BELOW,
    "core/spectrum": ["core/playback", "core/database"] + CORE_BELOW,
    "core": ["core/playlist", "core/playback", "core/database"] + CORE_BELOW,
    "encoding": ["core"] + CORE_BELOW,
    "internet": ["core"] + CORE_BELOW,
    # melvox-cli's decode command writes the MPEG decoder's samples to WAV.
    "cli": ["encoding", "internet", "core", "codec"] + CORE_BELOW,
    "visual": ["encoding", "internet", "core"] + CORE_BELOW,
    "manager": ["visual", "encoding", "internet", "core"] + CORE_BELOW,
    "player": ["visual", "encoding", "internet", "core"] + CORE_BELOW,
    # melvox-demo (demo collections, screenshots) answers the window's
    # questions by script; it is a developer tool, not the program.
    "manager/demo": ["manager", "testing", "visual", "encoding", "internet", "core"] + CORE_BELOW,
    # Test stand-ins: above the libraries, below the tests; never in a program.
    "testing": ["core"] + CORE_BELOW,
    "tests": ["tests", "testing", "cli", "visual", "manager", "player", "encoding",
              "internet", "core", "plugin", "codec"] + CORE_BELOW,
    # Shared test helpers; benchmarks use their generators too.
    "tests/support": ["testing", "core", "plugin", "codec"] + CORE_BELOW,
    "bench": ["tests/support", "testing", "visual", "encoding", "internet", "core", "plugin", "codec"] + CORE_BELOW,
    "fuzz": ["testing", "encoding", "internet", "core", "plugin", "codec"] + CORE_BELOW,
}
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc")
SKIP_DIRS = {".git", "build", "scripts", "docs"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The table entry that governs `path` (relative, with "/"), or None."""
    best = None
    for name in LAYERS:
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def allowed(source_folder, target_folder):
    if target_folder == source_folder:
        return True
    # A folder inside an allowed folder (core/database inside core) is allowed.
    return any(target_folder == a or target_folder.startswith(a + "/")
               for a in LAYERS[source_folder])


def check(root):
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        dirnames[:] = sorted(d for d in dirnames
                             if not (rel_dir == "." and (d in SKIP_DIRS or d.startswith("build"))))
        for name in sorted(filenames):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            rel = name if rel_dir == "." else rel_dir + "/" + name
            source = folder_of(rel)
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            if source is None:
                if rel_dir != ".":
                    problems.append(f"{rel}: folder not in the layer table")
                continue
            for number, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue
                included = m.group(1)
                if included.startswith("."):
                    included = os.path.normpath(os.path.join(rel_dir, included)).replace(os.sep, "/")
                target = folder_of(included)
                if target is None:
                    # Paths relative to the test tree (tests/support/...).
                    if source in ("tests", "tests/support", "bench") and os.path.exists(os.path.join(root, "tests", m.group(1))):
                        continue
                    problems.append(f"{rel}:{number}: {m.group(1)} lies in no folder of the table")
                elif not allowed(source, target):
                    problems.append(f"{rel}:{number}: {source} may not include {m.group(1)} ({target})")
    return problems


def self_test():
    """An upward include fails, a downward one passes."""
    def tree(files):
        d = tempfile.mkdtemp(prefix="melvox-layers-")
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, path)), exist_ok=True)
            with open(os.path.join(d, path), "w", encoding="utf-8") as f:
                f.write(text)
        return d

    sound = {
        "platform/a.h": "#pragma once\n#include <string>\n",
        "toolsapi/b.h": '#include "platform/a.h"\n',
        "core/database/c.cpp": '#include "toolsapi/b.h"\n#include "abi/oxapi.h"\n',
        "core/playlist/d.cpp": '#include "core/database/c.h"\n',
        "codec/mpeg/dec.h": "#pragma once\n#include <cstdint>\n",
        "codec/mpeg/dec.cpp": '#include "codec/mpeg/dec.h"\n',
        "platform/fmod/snd.cpp": '#include "codec/mpeg/dec.h"\n#include "platform/a.h"\n',
        "plugin/engine/e.cpp": '#include "codec/mpeg/dec.h"\n',
        "tests/database/t.cpp": '#include "support/testfiles.h"\n#include "core/database/c.h"\n',
        "tests/support/testfiles.h": "\n",
    }
    failures = []
    if check(tree(sound)):
        failures.append("a sound tree was refused: " + "; ".join(check(tree(sound))))
    upward = [
        ("platform/a.h", '#include "toolsapi/b.h"\n'),
        ("metadata/m.cpp", '#include "core/database/c.h"\n'),
        ("core/database/c.cpp", '#include "core/playlist/d.h"\n'),
        ("plugin/engine/e.cpp", '#include "plugin/api/x.h"\n'),
        ("core/playback/p.cpp", '#include "testing/scriptedmessages.h"\n'),
        ("toolsapi/old.h", '// Forwarding header: moved.\n#pragma once\n#include "cli/new.h"\n'),
        ("codec/mpeg/dec.cpp", '#include "platform/a.h"\n'),
        ("codec/mpeg/dec.h", '#include "plugin/engine/e.h"\n'),
        ("core/database/c.cpp", '#include "codec/mpeg/dec.h"\n'),
        ("manager/mainwnd.cpp", '#include "testing/scriptedmessages.h"\n'),
        ("newfolder/n.cpp", "int n;\n"),
    ]
    for path, text in upward:
        files = dict(sound)
        files[path] = text
        if not check(tree(files)):
            failures.append(f"the upward include in {path} went unnoticed")
    for f in failures:
        print("self-test:", f)
    print("self-test:", "failed" if failures else "passed")
    return 1 if failures else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer table (docs/ARCHITECTURE.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
