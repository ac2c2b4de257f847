#!/usr/bin/env python3
"""Checks scripts/check-layers itself: in a copy of app/, every form of an include that compiles
(quoted from the include paths, in angle brackets, relative to the including file) is refused
where the plain form is, a page that reaches the window facade without including it (through the
plugin registry, or a forward declaration) is refused, and the untouched copy passes.
    tests/check_layers_check.py CHECK_LAYERS APP_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile


def run(checker, app):
    done = subprocess.run([sys.executable, checker, app], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def first_source(app, folder):
    for dirpath, dirnames, filenames in os.walk(os.path.join(app, folder)):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(".cpp"):
                return os.path.relpath(os.path.join(dirpath, name), app)
    raise SystemExit(f"no source under app/{folder}")


def forms(source, header):
    """The include lines that name `header` (relative to app/) from `source`."""
    up = os.path.relpath(header, os.path.dirname(source))
    return {"quoted": f'#include "{header}"', "angle brackets": f"#include <{header}>",
            "relative": f'#include "{up}"'}


def main():
    checker, app = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "app")
        shutil.copytree(app, copy)
        # The boundary library beside it, as in the checkout: the facade's classes are read there.
        shutil.copytree(os.path.join(os.path.dirname(app), "host_api"),
                        os.path.join(scratch, "host_api"))
        code, output = run(checker, copy)
        if code != 0:
            failures.append(f"the untouched copy is refused:\n{output}")

        page = first_source(copy, "pages")
        base = first_source(copy, "core")
        provider = next(os.path.join("providers", name)
                        for name in sorted(os.listdir(os.path.join(copy, "providers")))
                        if name.endswith(".h"))
        cases = [(page, "core/window_manager_setting.h", "a page declares what it needs"),
                 (base, provider, "from a higher layer")]
        for source, header, refusal in cases:
            path = os.path.join(copy, source)
            with open(path, encoding="utf-8") as f:
                original = f.read()
            for form, line in forms(source, header).items():
                with open(path, "w", encoding="utf-8") as f:
                    f.write(line + "\n" + original)
                code, output = run(checker, copy)
                if code != 1 or refusal not in output or header not in output:
                    failures.append(f"app/{source} with {line} ({form}) is not refused "
                                    f"(exit {code}):\n{output}")
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)

        # The facade named without its header: page_window.h brings window_control.h along.
        path = os.path.join(copy, page)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        plants = {
            "the plugin registry": original + "\nstatic void hideTheWindow()\n{\n"
                                   "    if (auto window = host::plugin<WindowControl>())\n"
                                   "        window->hide();\n}\n",
            "a forward declaration": "class WindowManagerSetting;\n" + original,
        }
        for form, text in plants.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            code, output = run(checker, copy)
            if code != 1 or "names the window facade" not in output:
                failures.append(f"app/{page} naming the facade through {form} is not refused "
                                f"(exit {code}):\n{output}")
        # Named in a comment or a string only, the page still passes.
        with open(path, "w", encoding="utf-8") as f:
            f.write("// WindowControl is the main window's facade\n" + original)
        code, output = run(checker, copy)
        if code != 0:
            failures.append(f"a comment naming the facade is refused:\n{output}")
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)

    for failure in failures:
        print(f"check_layers_check: {failure}")
    if failures:
        return 1
    print("check_layers_check: every form is refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
