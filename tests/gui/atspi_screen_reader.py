#!/usr/bin/python3
# Drives the desktop program as a screen reader does: through AT-SPI on a private session bus
# (at-spi2-core's bus launcher) on a virtual display. It reads the names and label relations
# of the first page's controls, finds the toolbar's section buttons as focusable toggle
# buttons, and chooses a section with the button's Toggle action, as Orca's users do.
#
#   atspi_screen_reader.py PROGRAM
#
# Exits 77 (shown as skipped) when the display, the bus or AT-SPI cannot start here.
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
LAUNCHER = os.environ.get("ORQ_ATSPI_BUS_LAUNCHER", "/usr/libexec/at-spi-bus-launcher")


def skip(why):
    print("SKIP: " + why, flush=True)
    sys.exit(SKIP)


def outer(program):
    # A display and a session bus of our own, then this script again inside them.
    for tool in ("xvfb-run", "dbus-run-session"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if not os.access(LAUNCHER, os.X_OK):
        skip("at-spi2-core's bus launcher is not installed")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed")
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x900x24", "dbus-run-session", "--",
           sys.executable, os.path.abspath(__file__), "--inside", program]
    try:
        return subprocess.run(cmd, timeout=240).returncode
    except subprocess.TimeoutExpired:
        print("FAIL: the screen-reader run did not end in 240 s", flush=True)
        return 1


def walk(node, depth=0, limit=40):
    """Every accessible below node, not descending into lists and tables (their cells are
    many and not what this run reads)."""
    if node is None or depth > limit:
        return
    yield node
    import pyatspi
    if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST,
                          pyatspi.ROLE_TREE):
        return
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def showing(node):
    import pyatspi
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(app, name, roles=None):
    for node in walk(app):
        try:
            if node.name == name and (roles is None or node.getRole() in roles) and showing(node):
                return node
        except Exception:
            continue
    return None


def wait_for(what, probe, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


def labelled_by(node):
    import pyatspi
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
            return relation.getTarget(0).name
    return None


def do_action(node, wanted):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, name in enumerate(names):
        if name.lower() == wanted:
            action.doAction(i)
            return
    raise AssertionError("%r offers no %s action, only %s" % (node.name, wanted, names))


def tree_items(tree):
    import pyatspi
    items = []
    for i in range(tree.childCount):
        child = tree.getChildAtIndex(i)
        if child is None or not child.name:
            continue
        if child.getRole() in (pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_COLUMN_HEADER):
            continue
        items.append(child.name)
    return items


def inside(program):
    launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    app_proc = None
    home = tempfile.mkdtemp(prefix="orq-atspi-")
    try:
        import pyatspi
        try:
            desktop = wait_for("the AT-SPI registry",
                               lambda: pyatspi.Registry.getDesktop(0), seconds=20)
        except Exception as error:
            skip("AT-SPI did not start: %s" % error)
        env = dict(os.environ, ORVANDELQUISTRAM_HOME=os.path.join(home, "data"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   QT_QPA_PLATFORM="xcb")
        app_proc = subprocess.Popen([program], env=env)

        def application():
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name == "orvandelquistram":
                    return child
            return None

        app = wait_for("the program on the AT-SPI bus", application)
        failures = []

        def check(ok, text):
            print(("ok    " if ok else "FAIL  ") + text, flush=True)
            if not ok:
                failures.append(text)

        # The first page: fields named, the port tied to its label.
        port = wait_for("LISTEN PORT", lambda: find(app, "LISTEN PORT"))
        check(labelled_by(port) == "LISTEN PORT:", "LISTEN PORT is labelled by its label")
        pages = wait_for("the PAGES tree", lambda: find(app, "PAGES"))
        check(tree_items(pages)[:1] == ["SETTINGS"], "PAGES lists SETTINGS first")

        # The toolbar's section buttons: focusable, and their Toggle action chooses a section.
        # Qt reports a checkable tool button as a check box.
        buttons = (pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX)
        proxy = find(app, "PROXY", roles=buttons)
        check(proxy is not None, "the PROXY section button is exposed")
        if proxy is not None:
            check(proxy.getState().contains(pyatspi.STATE_FOCUSABLE),
                  "the PROXY section button takes the focus")
            do_action(proxy, "toggle")
            wait_for("the proxy section's pages",
                     lambda: tree_items(pages)[:1] == ["PROXY LIST"], seconds=15)
            check(True, "Toggle on PROXY shows the proxy section")
            # SET FILTER opens the filter dialog; its IP MASK reads as what it shows.
            set_filter = wait_for("SET FILTER", lambda: find(app, "SET FILTER"))
            do_action(set_filter, "press")
            mask = wait_for("the IP MASK field", lambda: find(app, "IP MASK"), seconds=15)
            text = mask.queryText()
            shown = text.getText(0, text.characterCount)
            check(shown == "255.255.255.255", "IP MASK reads the mask it shows")
            check("0.0.0.0" not in mask.description,
                  "IP MASK's description names no other address (%r)" % mask.description)
            cancel = find(app, "CANCEL", roles=(pyatspi.ROLE_PUSH_BUTTON,))
            if cancel is not None:
                do_action(cancel, "press")
        logs = find(app, "LOGS", roles=buttons)
        check(logs is not None, "the LOGS section button is exposed")
        if logs is not None:
            do_action(logs, "toggle")
            events = wait_for("the EVENTS list", lambda: find(app, "EVENTS"), seconds=15)
            check(events is not None, "the log page shows its EVENTS list")
            check(find(app, "FIND TEXT") is not None, "the log's search field is named")
        return 1 if failures else 0
    finally:
        if app_proc is not None:
            app_proc.send_signal(signal.SIGTERM)
            try:
                app_proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                app_proc.kill()
                app_proc.wait()
        launcher.terminate()
        try:
            launcher.wait(timeout=10)
        except subprocess.TimeoutExpired:
            launcher.kill()
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        try:
            return inside(sys.argv[2])
        except AssertionError as error:
            print("FAIL: %s" % error, flush=True)
            return 1
    if len(sys.argv) != 2:
        print("usage: atspi_screen_reader.py PROGRAM", file=sys.stderr)
        return 2
    return outer(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
