#!/usr/bin/python3
"""The windows as a screen reader sees them, through the real accessibility bus.

Run inside a private session bus, with Debian's system Python (pyatspi is
a Debian package, not one of pip's):

    dbus-run-session -- /usr/bin/python3 tests/a11y/accessible_tree.py build/app/vornikp

It starts a virtual X server and the AT-SPI bus, then the program with its
accessibility bridge on, once with the two sample windows and once with an
editor that --new-form writes for Table1, and walks each window's
accessible tree: every edit box is named by its label (and says so in its
relations), the list and the buttons are named, and each button announces
its accelerator. Every wait is bounded. Exit status 0 when all checks
pass, 1 otherwise, 77 (skipped) without Xvfb.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT = 30.0  # seconds for any one thing to come up

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def wait_for(what, probe, timeout=WAIT):
    """probe() until it gives something true; that, or None after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.2)


def start_xvfb():
    """Xvfb on a free display that answers. A server that lost the race for
    its display to another one starting at the same time (tests run in
    parallel) has ended by then, and another is started, a few at most."""
    for _ in range(5):
        server, display = spawn_xvfb()
        if display and wait_for("Xvfb on " + display, lambda: server_answers(server, display), 5):
            return server, display
        server.kill()
        server.wait()
    return server, None


def server_answers(server, display):
    if server.poll() is not None:
        return False
    probe = subprocess.run(["xwininfo", "-root", "-display", display],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0 and server.poll() is None


def spawn_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if not ready:
            continue
        c = os.read(read_end, 1)
        if not c or c == b"\n":
            break
        number += c
    os.close(read_end)
    return server, (":" + number.decode()) if number else None


def session_has(name):
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (name,)), None,
                          Gio.DBusCallFlags.NONE, 2000, None)
    return reply.unpack()[0]


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


# ---- the accessible tree ----

def role(a):
    return a.getRoleName()


def children(a):
    out = []
    for i in range(a.childCount):
        c = a.getChildAtIndex(i)
        if c is not None:
            out.append(c)
    return out


def labelled_by(a):
    import pyatspi
    names = []
    for r in a.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [r.getTarget(i).name for i in range(r.getNTargets())]
    return names


def key_binding(a):
    try:
        action = a.queryAction()
    except NotImplementedError:
        return ""
    return action.getKeyBinding(0) if action.nActions > 0 else ""


def describe(window):
    lines = []
    for c in children(window):
        line = "  %s %r" % (role(c), c.name)
        if role(c) == "push button":
            line += " key=%r" % key_binding(c)
        if role(c) == "text":
            line += " labelled-by=%r" % labelled_by(c)
        lines.append(line)
    return "\n".join(lines)


def app_windows(desktop, program_name):
    for app in children(desktop):
        if app.name == program_name:
            return {w.name: w for w in children(app)}
    return {}


def window_of(desktop, caption):
    """The window with the caption once it shows its boxes and its list's rows."""
    def probe():
        w = app_windows(desktop, "vornikp").get(caption)
        if w is None:
            return None
        lists = [c for c in children(w) if role(c) == "list"]
        return w if lists and all(l.childCount > 0 for l in lists) else None
    return wait_for("window " + caption, probe)


def check_window(window, caption, texts, list_name, buttons, unlabelled=()):
    """texts: the edit boxes' names (each also the name of the label it is
    labelled by), list_name: the list's, buttons: {name: key binding},
    unlabelled: the names of boxes that no label names (a filter box)."""
    tree = describe(window)
    kids = children(window)
    found_texts = sorted(c.name for c in kids if role(c) == "text")
    if found_texts != sorted(list(texts) + list(unlabelled)):
        fail("%s: edit boxes named %r, expected %r\n%s" % (caption, found_texts, sorted(list(texts) + list(unlabelled)), tree))
    for c in kids:
        if role(c) == "text" and c.name and c.name not in unlabelled and labelled_by(c) != [c.name]:
            fail("%s: box %r is labelled by %r\n%s" % (caption, c.name, labelled_by(c), tree))
    labels = sorted(c.name for c in kids if role(c) == "label")
    if labels != sorted(texts):
        fail("%s: labels %r, expected %r" % (caption, labels, sorted(texts)))
    lists = [c.name for c in kids if role(c) == "list"]
    if lists != [list_name]:
        fail("%s: lists %r, expected [%r]\n%s" % (caption, lists, list_name, tree))
    found_buttons = {c.name: key_binding(c) for c in kids if role(c) == "push button"}
    if found_buttons != buttons:
        fail("%s: buttons %r, expected %r\n%s" % (caption, found_buttons, buttons, tree))
    unnamed = [role(c) for c in kids if not c.name]
    if unnamed:
        fail("%s: unnamed %r\n%s" % (caption, unnamed, tree))
    print("%s:\n%s" % (caption, tree), flush=True)


def button_named(window, name):
    return next((c for c in children(window) if role(c) == "push button" and c.name == name), None)


def main():
    program = os.path.abspath(sys.argv[1])
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed (scripts/install-deps.sh test)")
        return 77
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(launcher, os.X_OK):
        fail(launcher + " is missing (the package at-spi2-core; scripts/install-deps.sh test)")
        return 1
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        fail("no session bus: run the test inside dbus-run-session")
        return 1

    folder = tempfile.mkdtemp(prefix="vornik-a11y-")
    processes = []
    try:
        for sub in ("config", "data", "runtime"):
            os.mkdir(os.path.join(folder, sub))
        os.chmod(os.path.join(folder, "runtime"), 0o700)
        server, display = start_xvfb()
        processes.append(server)
        if not display:
            fail("Xvfb did not start")
            return 1
        env = dict(os.environ, DISPLAY=display,
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
                   QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        for name in ("VORNIK_ALIASES", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
            env.pop(name, None)
        processes.append(subprocess.Popen([launcher, "--launch-immediately"], env=env,
                                          stdout=subprocess.DEVNULL))
        if not wait_for("the AT-SPI bus", lambda: session_has("org.a11y.Bus")):
            fail("the AT-SPI bus did not come up within %d s" % WAIT)
            return 1
        os.environ["DISPLAY"] = display
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)

        sample_texts = ["Primary Key:", "Code:", "Description:"]
        browse = {"New": "Alt+N", "Update": "Alt+U", "Delete": "Alt+D"}

        # The two sample windows.
        program_run = subprocess.Popen([program], env=env)
        processes.append(program_run)
        for caption in ("Vesk's SQL Demo 1", "Vesk's SQL Demo 2"):
            window = window_of(desktop, caption)
            if window is None:
                fail("%s did not come up in the accessible tree within %d s (program running: %s)"
                     % (caption, WAIT, program_run.poll() is None))
                continue
            check_window(window, caption, sample_texts, "Descriptions", browse)
        # New, pressed through its action as a screen reader would: the
        # buttons' new captions and accelerators are announced.
        window = window_of(desktop, "Vesk's SQL Demo 1")
        new = button_named(window, "New") if window else None
        if new is None:
            fail("no New button in Vesk's SQL Demo 1")
        else:
            new.queryAction().doAction(0)
            # Delete cannot be used then; a disabled button has no accelerator.
            entering = {"Cancel": "Alt+E", "Add": "Alt+A", "Delete": ""}
            got = wait_for("new-row mode", lambda: {c.name: key_binding(c) for c in children(window)
                                                   if role(c) == "push button"} == entering)
            if not got:
                fail("after New the buttons read %r, expected %r\n%s"
                     % ({c.name: key_binding(c) for c in children(window) if role(c) == "push button"},
                        entering, describe(window)))
            delete = button_named(window, "Delete")
            if delete is None or delete.getState().contains(pyatspi.STATE_SENSITIVE):
                fail("Delete is not announced as unavailable in new-row mode")
        stop(program_run)

        # An editor written from the table's schema: its labels name no
        # box in the design, the form pairs them.
        design = os.path.join(folder, "f.form")
        written = subprocess.run([program, "--new-form", "TEST_DB", "Table1", "--output", design],
                                 env=env, timeout=WAIT, stdout=subprocess.DEVNULL)
        if written.returncode != 0 or not os.path.exists(design):
            fail("--new-form exited with %d" % written.returncode)
        else:
            program_run = subprocess.Popen([program, "--form", design], env=env)
            processes.append(program_run)
            window = window_of(desktop, "Table1 (TEST_DB)")
            if window is None:
                fail("the generated editor did not come up within %d s" % WAIT)
            else:
                check_window(window, "Table1 (TEST_DB)", ["SEQNUM:", "CODE:", "DESCRIPTION:"], "CODE",
                             browse, unlabelled=["Filter"])
            stop(program_run)
    finally:
        for p in reversed(processes):
            stop(p)
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
