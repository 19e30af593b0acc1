#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first: support, platform, app, bridge, updater (beside the bridge: it
sees neither the bridge nor the command sets), commands, shell. The build-time tools see
support and the command-set table, and the release tool the updater. Tests and benchmarks
may include anything.

Usage: check_layers.py [ROOT]       check the tree at ROOT (default: this repository)
       check_layers.py --self-test  show that an upward include is caught
"""
import os
import re
import sys
import tempfile

ALLOWED = {
    "support": {"support"},
    "platform": {"support", "platform"},
    "app": {"support", "platform", "app"},
    "bridge": {"support", "platform", "app", "bridge"},
    "updater": {"support", "platform", "app", "updater"},
    "commands": {"support", "platform", "app", "bridge", "updater", "commands"},
    "shell": {"support", "platform", "app", "bridge", "updater", "commands", "shell"},
    "tools": {"support", "updater", "commands", "tools"},
}
SOURCES = (".cpp", ".hpp", ".h", ".cc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def violations(root):
    found = []
    for layer, allowed in ALLOWED.items():
        for directory, _, files in os.walk(os.path.join(root, layer)):
            for name in files:
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if match and match.group(1) in ALLOWED and match.group(1) not in allowed:
                            found.append(f"{os.path.relpath(path, root)}:{number}: {layer}/ includes "
                                         f"{match.group(1)}/, a layer above it: {line.strip()}")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "app"))
        os.makedirs(os.path.join(root, "bridge"))
        with open(os.path.join(root, "bridge", "ok.hpp"), "w") as f:
            f.write('#include "app/app_handle.hpp"\n')
        if violations(root):
            print("self-test: a downward include was refused")
            return 1
        with open(os.path.join(root, "app", "upward.cpp"), "w") as f:
            f.write('#include "support/expected.hpp"\n#include "bridge/dispatch/dispatcher.hpp"\n')
        caught = violations(root)
        if len(caught) != 1 or "app/upward.cpp:2" not in caught[0]:
            print(f"self-test: the upward include was not caught: {caught}")
            return 1
    print("self-test: an upward include is caught")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    found = violations(root)
    for line in found:
        print(line)
    print(f"{len(found)} upward include(s)" if found else "every include points to the file's own layer or below")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
