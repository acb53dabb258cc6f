#!/usr/bin/env python3
"""korv pack as a user would run it, and the bundle opened elsewhere.

  pack_round_trip.py KORV SAMPLE CHECKSUM_LIB WORK

On a copy of the sample project, and on one whose drawings name every
file of every kind by an absolute path (its master drawing read-only): pack into a zip and into a folder; the originals keep
their bytes; the zip unpacked into a new folder, with the originals moved
away, is reported by korv deps with every packed file found there and the
checksums the manifest lists; the folder bundle holds the same bytes as the
zip. Exit 0 when all of that holds."""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import zipfile

korv, sample, checksum_lib, work = sys.argv[1:5]
failures = []


def fail(message):
    failures.append(message)


def run(*args, cwd=None):
    env = dict(os.environ, TZ="UTC")
    for name in ("KORV_MODULE_PATH", "KORV_XREF_PATH", "KORV_DRIVES", "NO_COLOR"):
        env.pop(name, None)
    result = subprocess.run([korv, *args], cwd=cwd, env=env, capture_output=True, text=True)
    return result


def hashes(folder):
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def host(path):
    return "Z:" + path.replace("/", "\\")


def make_absolute(root):
    """Every saved path in the project's drawings that names a file of the
    project, of whatever kind, made absolute; the master drawing read-only."""
    def rewrite(value, folder):
        if isinstance(value, dict):
            return {k: rewrite(v, folder) for k, v in value.items()}
        if isinstance(value, list):
            return [rewrite(v, folder) for v in value]
        if isinstance(value, str) and "\\" in value and not value.startswith("Z:"):
            target = os.path.normpath(os.path.join(folder, value.replace("\\", "/")))
            if os.path.isfile(target):
                return host(target)
        return value

    for top, _, names in os.walk(root):
        for name in names:
            if name.endswith(".dwg"):
                path = os.path.join(top, name)
                try:
                    with open(path) as f:
                        drawing = json.load(f)
                except ValueError:
                    continue
                with open(path, "w") as f:
                    json.dump(rewrite(drawing, top), f)
    master = os.path.join(root, "master.dwg")
    os.chmod(master, 0o444)
    return master


def files_of(report):
    for drawing in report["drawings"]:
        stack = list(drawing["files"])
        while stack:
            entry = stack.pop()
            stack.extend(entry["files"])
            if not entry["shared"] and not entry["cycle"]:
                yield entry


def check(name, project, drawing):
    out = os.path.join(work, name, "out")
    os.makedirs(out)
    # What a killed run left beside the bundle goes; nothing of this run stays.
    os.makedirs(os.path.join(out, ".bundle.zip.pack-999999999", "sheets"))
    before = hashes(project)
    zipped = run("pack", drawing, "-o", os.path.join(out, "bundle.zip"), "--checksum-lib", checksum_lib)
    folder = run("pack", drawing, "-o", os.path.join(out, "bundle"), "--checksum-lib", checksum_lib)
    for result in (zipped, folder):
        if result.returncode != 0:
            fail(f"{name}: korv pack exit {result.returncode}: {result.stderr}")
            return
    if hashes(project) != before:
        fail(f"{name}: the originals changed")
    if sorted(os.listdir(out)) != ["bundle", "bundle.zip"]:
        fail(f"{name}: left beside the bundles: {sorted(os.listdir(out))}")

    # Elsewhere, one folder deeper, the originals gone.
    unpacked = os.path.join(work, name, "elsewhere", "deeper", "unpacked")
    with zipfile.ZipFile(os.path.join(out, "bundle.zip")) as archive:
        archive.extractall(unpacked)
    if hashes(unpacked) != hashes(os.path.join(out, "bundle")):
        fail(f"{name}: the zip and the folder bundle differ")
    moved = project + ".moved"
    os.rename(project, moved)
    try:
        with open(os.path.join(unpacked, "korv-pack.json")) as f:
            manifest = json.load(f)
        if (manifest["schema"], manifest["version"]) != ("korv-pack", 1):
            fail(f"{name}: manifest schema {manifest['schema']} {manifest['version']}")
        deps = run("deps", "--json", "--checksum-lib", checksum_lib,
                   *[os.path.join(unpacked, d) for d in manifest["drawings"]])
        if deps.returncode != 0:
            fail(f"{name}: korv deps in the unpacked bundle: exit {deps.returncode}: {deps.stderr}")
            return
        report = json.loads(deps.stdout)
        found = {}
        missing = 0
        for entry in files_of(report):
            if entry["missing"]:
                missing += 1
                continue
            if not entry["path"].startswith(unpacked + "/"):
                fail(f"{name}: {entry['path']} is outside the unpacked bundle")
                continue
            found[os.path.relpath(entry["path"], unpacked)] = entry["checksum"]
        for drawing_path in manifest["drawings"]:
            found[drawing_path] = None
        listed = {f["path"]: f for f in manifest["files"]}
        if set(found) != set(listed):
            fail(f"{name}: korv deps finds {sorted(found)}, the manifest lists {sorted(listed)}")
        for path, checksum in found.items():
            if checksum is not None and path in listed and listed[path]["checksum"] != checksum:
                fail(f"{name}: {path}: checksum {checksum}, the manifest says {listed[path]['checksum']}")
            if path in listed and listed[path]["checksum"] is None:
                fail(f"{name}: {path}: no checksum in the manifest")
        if missing != len(manifest["missing"]):
            fail(f"{name}: {missing} missing in the bundle, the manifest lists {len(manifest['missing'])}")
    finally:
        os.rename(moved, project)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
office = os.path.join(work, "office", "project")
shutil.copytree(sample, office)
check("office", office, os.path.join(office, "master.dwg"))
absolute = os.path.join(work, "absolute", "project")
shutil.copytree(sample, absolute)
check("absolute", absolute, make_absolute(absolute))

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
