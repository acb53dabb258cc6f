#!/usr/bin/env python3
"""Checks korv deps --json against its schema and korv graph --format svg
as XML, on a copy of the sample project.

  check_outputs.py KORV SAMPLE SCHEMA WORK

The schema is checked with the part of JSON Schema it uses (type, enum,
required, properties, additionalProperties, items, pattern, $ref), so that
the test needs nothing beyond Python. Exit 0 when both hold."""

import json
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

korv, sample, schema_path, work = sys.argv[1:5]

TYPES = {"object": dict, "array": list, "string": str, "boolean": bool, "null": type(None)}


def type_ok(value, name):
    if name == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    return isinstance(value, TYPES[name])


def validate(value, rule, root, where, errors):
    if "$ref" in rule:
        target = root
        for part in rule["$ref"].lstrip("#/").split("/"):
            target = target[part]
        rule = target
    if "type" in rule:
        names = rule["type"] if isinstance(rule["type"], list) else [rule["type"]]
        if not any(type_ok(value, name) for name in names):
            errors.append(f"{where}: {value!r} is not {rule['type']}")
            return
    if "enum" in rule and value not in rule["enum"]:
        errors.append(f"{where}: {value!r} is not one of {rule['enum']}")
    if isinstance(value, str) and "pattern" in rule and not re.search(rule["pattern"], value):
        errors.append(f"{where}: {value!r} does not match {rule['pattern']}")
    if isinstance(value, dict):
        for key in rule.get("required", []):
            if key not in value:
                errors.append(f"{where}: {key} is missing")
        properties = rule.get("properties", {})
        for key, item in value.items():
            if key in properties:
                validate(item, properties[key], root, f"{where}.{key}", errors)
            elif rule.get("additionalProperties") is False:
                errors.append(f"{where}: {key} is not in the schema")
            elif isinstance(rule.get("additionalProperties"), dict):
                validate(item, rule["additionalProperties"], root, f"{where}.{key}", errors)
    if isinstance(value, list) and "items" in rule:
        for i, item in enumerate(value):
            validate(item, rule["items"], root, f"{where}[{i}]", errors)


def files(entries):
    for entry in entries:
        yield entry
        yield from files(entry["files"])


shutil.rmtree(work, ignore_errors=True)
shutil.copytree(sample, work)
failures = []



def korv_output(*args):
    """korv's standard output; its standard error too when it fails."""
    done = subprocess.run([korv, *args], cwd=work, capture_output=True)
    if done.returncode != 0:
        sys.exit(f"korv {' '.join(args)}: exit {done.returncode}\n{done.stderr.decode(errors='replace')}")
    return done.stdout


report = json.loads(korv_output("deps", "--json", "master.dwg"))
schema = json.load(open(schema_path))
validate(report, schema, schema, "$", failures)
listed = [f for d in report["drawings"] for f in files(d["files"])]
if not any(f["kind"] == kind for f in listed for kind in ["xref"]) or len({f["kind"] for f in listed}) < 5:
    failures.append("the sample's report lacks kinds: " + ", ".join(sorted({f["kind"] for f in listed})))
# The schema's own check catches a broken validator: a wrong document fails.
broken = json.loads(json.dumps(report))
broken["drawings"][0]["files"][0]["kind"] = "spreadsheet"
del broken["drawings"][0]["summary"]["missing"]
wrong = []
validate(broken, schema, schema, "$", wrong)
if len(wrong) != 2:
    failures.append(f"a broken report gives {wrong} against the schema")

svg = korv_output("graph", "--format", "svg", "master.dwg")
tree = ET.fromstring(svg)
ns = "{http://www.w3.org/2000/svg}"
texts = {"".join(t.itertext()) for t in tree.iter(ns + "text")}
for f in listed:
    if f["name"] not in texts:
        failures.append(f"the SVG has no node for {f['name']}")
for state in ["found / loaded", "missing", "stale", "unresolved", "unloaded / other"]:
    if state not in texts:
        failures.append(f"the SVG's legend lacks {state}")

for failure in failures:
    print(failure)
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
