"""scripts/check-layers on small source trees: what it lets through and what it stops."""
import importlib.machinery
import importlib.util
import pathlib
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
_loader = importlib.machinery.SourceFileLoader("check_layers", str(ROOT / "scripts" / "check-layers"))
_spec = importlib.util.spec_from_loader("check_layers", _loader)
check_layers = importlib.util.module_from_spec(_spec)
_loader.exec_module(check_layers)


def run(files):
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp)
        for name, text in files.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text, encoding="utf-8")
        return check_layers.check(src)


class Layers(unittest.TestCase):
    def test_includes(self):
        cases = [
            # (file, its include, fault expected)
            ("store/cache.cpp", "calc/options.h", None),
            ("tools/tool.h", "store/cache.h", None),
            ("app/commands.h", "tools/events.h", None),
            ("host/main.cpp", "app/commands.h", None),
            ("cli/cmd.cpp", "tools/registry.h", None),
            ("gateway/main.cpp", "store/reference_data.h", None),
            ("tools/tool.h", "tools/frame.h", None),
            ("calc/units.h", "store/cache.h", "calc may not include store"),
            ("store/cache.h", "app/product.h", "store may not include app"),
            ("tools/session.cpp", "app/events.h", "tools may not include app"),
            ("app/x.cpp", "host/desktop_host.h", "app may not include host"),
            ("gateway/main.cpp", "cli/headless.h", "gateway may not include cli"),
            ("cli/cmd.cpp", "gateway/server.h", "cli may not include gateway"),
            ("tools/tool.h", "frame.h", "name the folder"),
            ("tools/tool.h", "../app/events.h", "name the folder"),
            ("tools/tool.h", "web/x.h", "'web' is not a layer"),
            ("platform/x.h", "calc/units.h", "folder 'platform' has no place"),
        ]
        for file, include, fault in cases:
            with self.subTest(file=file, include=include):
                _, faults = run({file: f'#pragma once\n#include <string>\n  #  include "{include}"\n'})
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn(fault, faults[0])
                    self.assertIn(file, faults[0])

    def test_edges_count_only_crossings_that_hold(self):
        edges, faults = run({
            "tools/a.cpp": '#include "tools/a.h"\n#include "calc/x.h"\n#include "calc/y.h"\n',
            "store/b.cpp": '#include "tools/a.h"\n',
            "notes/readme.txt": '#include "host/x.h"\n',
        })
        self.assertEqual(dict(edges), {("tools", "tools"): 1, ("tools", "calc"): 2})
        self.assertEqual(len(faults), 1)


if __name__ == "__main__":
    unittest.main()
