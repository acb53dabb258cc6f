#!/usr/bin/env python3
"""korv watch as a user runs it: on a copy of the sample project, files are
changed, added, renamed and removed under a running watch, and each step's
lines are compared with the expected ones. Every wait is bounded: a line
that does not come within its deadline fails the test, and a line that
comes where another was expected fails it too (so a change that should
print nothing is followed by one that should, and the next line must be
that one's).

  watch_test.py KORV SAMPLE WORK
"""

import json
import os
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time

korv, sample, work_root = sys.argv[1:4]
DEADLINE = 20.0  # seconds for one line; generous for a sanitizer build on a busy machine


class Watch:
    """A running korv watch whose output is read with deadlines."""

    def __init__(self, folder, arguments):
        self.process = subprocess.Popen([korv, "watch", *arguments], cwd=folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=dict(os.environ, NO_COLOR="1"))
        self.buffers = {"stdout": b"", "stderr": b""}
        self.selector = selectors.DefaultSelector()
        for name in self.buffers:
            stream = getattr(self.process, name)
            os.set_blocking(stream.fileno(), False)
            self.selector.register(stream, selectors.EVENT_READ, name)

    def _pump(self, until):
        timeout = until - time.monotonic()
        if timeout <= 0:
            return False
        for key, _ in self.selector.select(timeout):
            data = key.fileobj.read()
            if data:
                self.buffers[key.data] += data
            else:
                self.selector.unregister(key.fileobj)
        return True

    def line(self, stream):
        """The next line of the stream, or None after the deadline or at its end."""
        until = time.monotonic() + DEADLINE
        while b"\n" not in self.buffers[stream]:
            if not self.selector.get_map() or not self._pump(until):
                return None
        line, self.buffers[stream] = self.buffers[stream].split(b"\n", 1)
        return line.decode()

    def stop(self, number):
        """Sends the signal; answers the exit status and what was left unread."""
        self.process.send_signal(number)
        until = time.monotonic() + DEADLINE
        while self.selector.get_map() and self._pump(until):
            pass
        try:
            status = self.process.wait(max(0.1, until - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = "still running"
        return status, self.buffers["stdout"].decode(), self.buffers["stderr"].decode()


failures = []


def same(got, wanted, as_json):
    if got is None or not as_json:
        return got == wanted
    try:
        return json.loads(got) == json.loads(wanted)
    except ValueError:
        return False


def expect(watch, what, lines, as_json, stream="stdout"):
    for wanted in lines:
        got = watch.line(stream)
        if not same(got, wanted, as_json):
            failures.append(f"{what}: expected {wanted!r}, got {got!r}")
            return False
    return True


def later(path, seconds=10):
    """Writes the file in place with a later time, as an editor's save does."""
    with open(path, "ab"):
        pass
    status = os.stat(path)
    os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns + seconds * 1_000_000_000))


def run(name, arguments, steps, stop_with):
    """Expected lines name the project's folder {P} (JSON paths are absolute)."""
    folder = tempfile.mkdtemp(prefix=name + "-", dir=work_root)
    project = os.path.join(folder, "office")
    shutil.copytree(sample, project)
    watch = Watch(project, arguments)
    ready = watch.line("stderr")
    if ready is None or not ready.startswith("korv: watching "):
        failures.append(f"{name}: not watching: {ready!r} {watch.stop(signal.SIGKILL)}")
        return
    for what, action, lines in steps:
        action(project)
        wanted = [line.replace("{P}", project) for line in lines]
        if not expect(watch, f"{name}: {what}", wanted, "--json" in arguments):
            break
    status, rest, errors = watch.stop(stop_with)
    if status != 0:
        failures.append(f"{name}: exit status {status} on {signal.Signals(stop_with).name}; stderr: {errors!r}")
    if rest:
        failures.append(f"{name}: lines nobody expected: {rest!r}")
    if errors:
        failures.append(f"{name}: standard error: {errors!r}")
    shutil.rmtree(folder, ignore_errors=True)


def same_time(path):
    status = os.stat(path)
    os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns))


def replace_by_rename(path):
    temporary = path + ".tmp"
    shutil.copyfile(path, temporary)
    os.replace(temporary, path)


def recreate_furniture(project):
    # Under other case, which the host's names do not regard.
    os.mkdir(os.path.join(project, "INTERIORS"))
    shutil.copyfile(os.path.join(project, "site", "site-plan.dwg"), os.path.join(project, "INTERIORS", "Furniture.dwg"))


os.makedirs(work_root, exist_ok=True)

# Changes of every sort, in text; a drawing of its own whose folder goes.
run("changes", ["master.dwg", "structure/grid.dwg"], [
    ("written in place", lambda p: later(os.path.join(p, "sheets", "a101-ground-floor.dwg")),
     ["watch.FileModified [Xref A101 sheets/a101-ground-floor.dwg NeedsReload]"]),
    # Neither a file nothing depends on nor one whose time stays makes a
    # line: the next line is the next change's.
    ("a file nothing depends on, one given its own time again, then one created where it was missing",
     lambda p: (open(os.path.join(p, "sheets", "notes.txt"), "w").close(),
                same_time(os.path.join(p, "sheets", "a102-upper-floor.dwg")),
                shutil.copyfile(os.path.join(p, "site", "site-plan.dwg"), os.path.join(p, "site", "landscape.dwg"))),
     ["watch.FileCreated [Xref Landscape site/landscape.dwg NotFound]"]),
    # The module names no file for an image not found: it is watched where
    # its drawing expects it.
    ("an image made where its drawing expects it",
     lambda p: shutil.copyfile(os.path.join(p, "images", "logo.png"), os.path.join(p, "images", "survey-photo.jpg")),
     ["watch.FileCreated [RasterImage A101|SurveyPhoto images/survey-photo.jpg None]"]),
    ("deleted", lambda p: os.remove(os.path.join(p, "images", "logo.png")),
     ["watch.FileDeleted [RasterImage TitleBlock|Logo images/logo.png None]"]),
    ("renamed", lambda p: os.rename(os.path.join(p, "images", "site-scan.tif"), os.path.join(p, "images", "scan.tif")),
     ["watch.FileRenamed [RasterImage SitePlan|SiteScan images/site-scan.tif None] images/scan.tif"]),
    ("replaced by a rename over it", lambda p: replace_by_rename(os.path.join(p, "underlays", "consultant-sheets.pdf")),
     ["watch.FileModified [PdfUnderlay A102|consultant-sheets-2 underlays/consultant-sheets.pdf None]"]),
    ("a reference's folder removed", lambda p: shutil.rmtree(os.path.join(p, "interiors")),
     ["watch.FolderGone interiors", "watch.FileDeleted [Xref Furniture interiors/furniture.dwg Unloaded]"]),
    ("and made again", recreate_furniture,
     ["watch.FileCreated [Xref Furniture INTERIORS/Furniture.dwg Unloaded]"]),
    ("a drawing's own folder removed", lambda p: shutil.rmtree(os.path.join(p, "structure")),
     ["watch.FolderGone structure", "watch.FileDeleted [Xref Grid structure/grid.dwg Loaded]"]),
    ("the watch goes on", lambda p: later(os.path.join(p, "common", "title-block.dwg")),
     ["watch.FileModified [Xref TitleBlock common/title-block.dwg NeedsReload]"]),
], signal.SIGINT)

# --reload in JSON: a drawing that two sheets attach changes, and both
# sheets' references are reloaded in one subcommand, which the module
# reports; a drawing made where it was missing is reloaded, and found.
def record(kind, name, path, status):
    return {"type": kind, "name": name, "path": "{P}/" + path, "status": status}


def event(source, name, **arguments):
    return json.dumps({"source": source, "event": name, **arguments})


def reloaded(names, *records):
    expression = '(command "-XREF" "Reload" "%s")(princ)' % names
    return [event("editor", "lispWillStart", expression=expression),
            event("editor", "commandWillStart", command="-XREF"),
            event("monitor", "DependencyFilesReloaded", records=list(records)),
            event("editor", "commandEnded", command="-XREF"),
            event("editor", "lispEnded")]


run("reload", ["--json", "--reload", "master.dwg"], [
    ("a nested drawing written", lambda p: later(os.path.join(p, "site", "site-plan.dwg")),
     [event("watch", "FileModified", records=[record("Xref", "SitePlan", "site/site-plan.dwg", "NeedsReload")])] +
     reloaded("A101,A102", record("Xref", "A101", "sheets/a101-ground-floor.dwg", None),
              record("Xref", "A102", "sheets/a102-upper-floor.dwg", None))),
    ("a missing drawing made",
     lambda p: shutil.copyfile(os.path.join(p, "common", "title-block.dwg"), os.path.join(p, "site", "landscape.dwg")),
     [event("watch", "FileCreated", records=[record("Xref", "Landscape", "site/landscape.dwg", "NotFound")])] +
     reloaded("Landscape", record("Xref", "Landscape", "site/landscape.dwg", None))),
    # Reloaded, it is what the drawing holds now: written again, it needs
    # reloading again, as any loaded drawing would.
    ("and written again", lambda p: later(os.path.join(p, "site", "landscape.dwg"), 20),
     [event("watch", "FileModified", records=[record("Xref", "Landscape", "site/landscape.dwg", "NeedsReload")])] +
     reloaded("Landscape", record("Xref", "Landscape", "site/landscape.dwg", None))),
], signal.SIGTERM)

print("\n".join(failures) if failures else "ok")
sys.exit(1 if failures else 0)
