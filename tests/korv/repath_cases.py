#!/usr/bin/env python3
"""korv repath as a person uses it, on fresh copies of the sample project:
a folder moved and the drawings pointed at its new place (then korv tree
finds the files there), new paths made relative, point clouds, models and
data links moved, and the runs that save
nothing: a change the service refuses, a read-only drawing, and one that
another korv holds open (a second process); the other drawings named with
it are left as they were.

  repath_cases.py KORV SAMPLE EXPECTED WORK

Each run's output is compared with EXPECTED/<name>.txt, in which WORK is
written <work> and its host path <host-work>; KORV_UPDATE_EXPECTED=1
rewrites those files instead. Exit 0 when every case holds."""

import fcntl
import hashlib
import os
import shutil
import stat
import struct
import subprocess
import sys
import time

korv, sample, expected_dir, work_root = sys.argv[1:5]
update = os.environ.get("KORV_UPDATE_EXPECTED") == "1"
failures = []

env = dict(os.environ)
for name in ("KORV_MODULE_PATH", "KORV_XREF_PATH", "KORV_DRIVES", "NO_COLOR"):
    env.pop(name, None)
env["TZ"] = "UTC"

SHEETS = ["sheets/a101-ground-floor.dwg", "sheets/a102-upper-floor.dwg"]


def fresh(name):
    work = os.path.join(work_root, name)
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(sample, work)
    return work


def korv_run(work, *args):
    done = subprocess.run([korv, *args], cwd=work, env=env, capture_output=True, text=True, timeout=120)
    return done.returncode, masked(work, done.stdout), masked(work, done.stderr)


def masked(work, text):
    host = "Z:" + work.replace("/", "\\")
    return text.replace(host, "<host-work>").replace(work, "<work>")


def expect(case, what, actual, expected_name=None, expected_text=None):
    if expected_name is not None:
        path = os.path.join(expected_dir, expected_name)
        if update:
            with open(path, "w", encoding="utf-8") as out:
                out.write(actual)
            return
        with open(path, encoding="utf-8") as src:
            expected_text = src.read()
    if actual != expected_text:
        failures.append(f"{case}: {what}:\n--- expected\n{expected_text}\n--- got\n{actual}")


def check(case, work, args, status, stdout=None, stderr=""):
    rc, out, err = korv_run(work, *args)
    if rc != status:
        failures.append(f"{case}: korv {' '.join(args)}: exit {rc}, expected {status}\n{err}")
    if stdout is not None:
        expect(case, "stdout", out, expected_name=stdout)
    expect(case, "stderr", err, expected_text=stderr)


def digests(work, files):
    result = {}
    for name in files:
        with open(os.path.join(work, name), "rb") as src:
            result[name] = hashlib.sha256(src.read()).hexdigest()
    return result


# A folder moved: the sheets' title block now lives in shared/common; korv
# tree then finds it there (and the logo it attaches, relative to it).
work = fresh("moved")
os.makedirs(os.path.join(work, "shared"))
os.rename(os.path.join(work, "common"), os.path.join(work, "shared", "common"))
check("moved", work, ["repath", *SHEETS, "--from", "..\\common", "--to", "..\\shared\\common"], 0,
      stdout="repath-moved.txt")
check("moved", work, ["tree", "master.dwg"], 0, stdout="repath-moved-tree.txt")
# Run again, nothing starts with the old folder any more.
before = digests(work, SHEETS)
check("moved", work, ["repath", *SHEETS, "--from", "..\\common", "--to", "..\\shared\\common"], 0,
      stdout="repath-nothing.txt")
if digests(work, SHEETS) != before:
    failures.append("moved: a second run with nothing to repath changed a drawing")

# To an absolute native folder, saved relative to each drawing's folder;
# the dry run shows the same and saves nothing.
work = fresh("relative")
shutil.copytree(os.path.join(work, "site"), os.path.join(work, "plans", "site"))
before = digests(work, ["master.dwg", *SHEETS])
args = ["repath", "master.dwg", *SHEETS, "--from", "..\\site", "--to", os.path.join(work, "plans", "site"),
        "--relative"]
check("relative", work, [*args, "--dry-run"], 0, stdout="repath-relative-dry-run.txt")
if digests(work, ["master.dwg", *SHEETS]) != before:
    failures.append("relative: the dry run changed a drawing")
check("relative", work, args, 0, stdout="repath-relative.txt")
check("relative", work, ["tree", "master.dwg"], 0, stdout="repath-relative-tree.txt")

# The other kinds: the point cloud, the models and the data links moved
# into data/ and each drawing pointed there (the data links by a native
# path, saved relative); korv tree then finds them all at their new place.
work = fresh("other-kinds")
os.makedirs(os.path.join(work, "data"))
for folder in ("pointclouds", "models", "datalinks"):
    os.rename(os.path.join(work, folder), os.path.join(work, "data", folder))
check("other-kinds", work, ["repath", "structure/grid.dwg", "--from", "..\\pointclouds", "--to",
                            "..\\data\\pointclouds"], 0, stdout="repath-point-cloud.txt")
check("other-kinds", work, ["repath", "--json", "master.dwg", "--from", "models", "--to", "data\\models"], 0,
      stdout="repath-models.json")
check("other-kinds", work, ["repath", SHEETS[0], "--from", "..\\datalinks", "--to",
                            os.path.join(work, "data", "datalinks"), "--relative"], 0,
      stdout="repath-data-links.txt")
check("other-kinds", work, ["tree", "master.dwg"], 0, stdout="repath-other-kinds-tree.txt")

# A read-only drawing among those to change: named, and nothing is saved.
work = fresh("read-only")
os.chmod(os.path.join(work, SHEETS[1]), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
before = digests(work, SHEETS)
check("read-only", work, ["repath", *SHEETS, "--from", "..\\common", "--to", "..\\shared"], 1,
      stderr="korv: sheets/a102-upper-floor.dwg: is read-only: not repathed\nkorv: nothing saved\n")
if digests(work, SHEETS) != before:
    failures.append("read-only: a drawing was changed")
os.chmod(os.path.join(work, SHEETS[1]), stat.S_IRUSR | stat.S_IWUSR)

# A change the service refuses (a loaded underlay whose file is not at its
# new path) in the second drawing: the first drawing's changes, made
# already, are not saved either.
work = fresh("refused")
before = digests(work, SHEETS)
check("refused", work, ["repath", *SHEETS, "--from", "..", "--to", "..\\gone"], 1,
      stderr="korv: sheets/a102-upper-floor.dwg: Cannot repath consultant-sheets-2 to "
             "..\\gone\\underlays\\consultant-sheets.pdf\nkorv: nothing saved\n")
if digests(work, SHEETS) != before:
    failures.append("refused: a drawing was changed")


def held_by_anyone(path):
    # struct flock with F_WRLCK over the whole file; F_OFD_GETLK answers
    # F_UNLCK in l_type when nothing holds it.
    with open(path, "rb") as probe:
        query = struct.pack("hh4xqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        answer = fcntl.fcntl(probe.fileno(), fcntl.F_OFD_GETLK, query)
        return struct.unpack("hh4xqqi4x", answer)[0] != fcntl.F_UNLCK


# A drawing open in another korv (a shell waiting for input): named, and
# nothing is saved; once that korv has ended, the same run succeeds.
work = fresh("open-elsewhere")
before = digests(work, SHEETS)
shell = subprocess.Popen([korv, "shell", SHEETS[0]], cwd=work, env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    deadline = time.monotonic() + 60
    while not held_by_anyone(os.path.join(work, SHEETS[0])):
        if time.monotonic() > deadline or shell.poll() is not None:
            failures.append("open-elsewhere: the shell never held the drawing")
            break
        time.sleep(0.05)
    check("open-elsewhere", work, ["repath", *SHEETS, "--from", "..\\common", "--to", "..\\shared"], 1,
          stderr="korv: sheets/a101-ground-floor.dwg: is open elsewhere (its file is locked): not repathed\n"
                 "korv: nothing saved\n")
    if digests(work, SHEETS) != before:
        failures.append("open-elsewhere: a drawing was changed")
finally:
    shell.stdin.close()
    shell.wait(timeout=60)
check("open-elsewhere", work, ["repath", *SHEETS, "--from", "..\\common", "--to", "..\\shared"], 0,
      stdout="repath-after-the-other-host.txt")

if update:
    print("expected files rewritten")
for failure in failures:
    print("FAIL " + failure)
if not failures:
    for name in ("moved", "relative", "other-kinds", "read-only", "refused", "open-elsewhere"):
        shutil.rmtree(os.path.join(work_root, name), ignore_errors=True)
sys.exit(1 if failures else 0)
