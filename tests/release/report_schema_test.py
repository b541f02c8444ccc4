#!/usr/bin/env python3
"""Every JSON report the programs print, and every provenance statement they
write, validated against the schema shipped for it by an independent
validator (the jsonschema package, draft 2020-12), in the cases that give each
report its different shapes: valid and invalid images, binary and records,
one and two programs, differing and equal images, --changed, --only, unpack's
parts. A schema in the folder that no output was held to fails the test, and
so does an output no schema was named for.

    report_schema_test.py SCHEMA_DIR VANTREL_IMAGE VANTREL_IMAGE_INFO
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("SKIP: the jsonschema package is not installed (Debian: apt-get install python3-jsonschema)")
    sys.exit(77)

schema_dir, image_program, info_program = sys.argv[1:4]

# Which schema holds which command's report.
SCHEMA_OF = {"pack": "inspection", "info": "inspection", "unpack": "inspection", "vantrel_image_info": "inspection",
             "diff": "comparison", "verify": "comparison", "edit": "comparison", "apply": "comparison",
             "provenance": "provenance"}

schemas = {}
for name in sorted(os.listdir(schema_dir)):
    if not name.endswith(".schema.json"):
        continue
    with open(os.path.join(schema_dir, name), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    schemas[name[: -len(".schema.json")]] = schema
failures = []
used = {name: 0 for name in schemas}


def check(kind, text, case):
    name = SCHEMA_OF.get(kind)
    if name not in schemas:
        failures.append(f"{case}: no schema for {kind}'s report in {schema_dir}")
        return
    try:
        document = json.loads(text)
    except ValueError:
        failures.append(f"{case}: not one JSON document: {text[:200]!r}")
        return
    errors = sorted(jsonschema.Draft202012Validator(schemas[name]).iter_errors(document), key=lambda e: list(e.path))
    for error in errors[:5]:
        failures.append(f"{case}: {name}.schema.json: {'/'.join(map(str, error.path))}: {error.message}")
    used[name] += 1


def run(program, args, expect):
    done = subprocess.run([program, *args], stdin=subprocess.DEVNULL, capture_output=True, cwd=work)
    if done.returncode not in expect:
        failures.append(f"{' '.join(args)}: status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode()


def image(args, expect=(0,)):
    return run(image_program, args, expect)


def json_case(kind, args, expect=(0,), program=None):
    check(kind, run(program or image_program, args, expect), " ".join(args))


with tempfile.TemporaryDirectory() as work:
    def write(name, data):
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)

    def read(name):
        with open(os.path.join(work, name), "rb") as f:
            return f.read()

    write("boot2.bin", bytes(range(256)) * 12)
    write("app1.bin", bytes((i * 7) & 0xFF for i in range(20000)))
    write("app2.bin", bytes((i * 13) & 0xFF for i in range(9000)))
    write("app2-new.bin", bytes((i * 5) & 0xFF for i in range(4000)))
    write("third.bin", b"third image" * 300)
    one = ["--boot2", "boot2.bin", "--app1", "app1.bin", "--app1-addr", "0x11003000"]
    two = one + ["--app2", "app2.bin", "--app2-addr", "0x11010000", "--app2-status", "2",
                 "--third", "third.bin", "--third-addr", "0x11020000"]

    json_case("pack", ["pack", "--json", "-o", "one.bin", *one])
    json_case("pack", ["pack", "--json", "-o", "two.bin", *two, "--provenance", "two.intoto.json"])
    json_case("pack", ["pack", "--json", "-o", "two.hex", *two, "--pad-to", "1M"])
    json_case("pack", ["pack", "--json", "-o", "two.srec", *two, "--omit-erased"])
    json_case("pack", ["pack", "--json", "-o", "app2-only.hex", *two, "--only", "app2"])
    json_case("pack", ["pack", "--json", "--dry-run", "-o", "dry.bin", *one])
    check("provenance", read("two.intoto.json").decode(), "pack --provenance")

    broken = bytearray(read("two.bin"))
    broken[0x3010] ^= 0xFF
    write("broken.bin", bytes(broken))
    write("short.bin", read("two.bin")[:0x3100])  # APP1 cut short
    for name, status in (("one.bin", 0), ("two.bin", 0), ("two.hex", 0), ("two.srec", 0), ("broken.bin", 1),
                         ("short.bin", 1)):
        json_case("info", ["info", "--json", name], (status,))
        json_case("vantrel_image_info", ["--json", name], (status,), info_program)
    json_case("unpack", ["unpack", "--json", "-d", "parts", "two.bin"])
    json_case("vantrel_image_info", ["--json", "--extract", "parts-again", "two.hex"], (0,), info_program)

    write("readback.bin", read("two.bin") + b"\xff" * 65536)
    json_case("diff", ["diff", "--json", "two.bin", "two.srec"])
    json_case("diff", ["diff", "--json", "one.bin", "two.bin"], (1,))
    json_case("diff", ["diff", "--json", "two.bin", "broken.bin", "--changed", "changed.hex"], (1,))
    json_case("diff", ["diff", "--json", "two.bin", "short.bin"], (1,))
    json_case("verify", ["verify", "--json", "readback.bin", *two])
    json_case("verify", ["verify", "--json", "broken.bin", *two], (1,))
    json_case("verify", ["verify", "--json", "two.bin", *two, "--only", "app1"])
    json_case("edit", ["edit", "--json", "two.bin", "--app2-status", "0", "-o", "edited.bin"])
    json_case("edit", ["edit", "--json", "two.hex", "--app2", "app2-new.bin", "-o", "edited.hex",
                       "--provenance", "edited.intoto.json"])
    check("provenance", read("edited.intoto.json").decode(), "edit --provenance")
    json_case("apply", ["apply", "--json", "two.bin", "changed.hex", "-o", "applied.bin"])

for name, count in used.items():
    if count == 0:
        failures.append(f"{name}.schema.json: no output was held to it")
for failure in failures:
    print("FAIL:", failure)
print(f"{sum(used.values())} documents against {len(schemas)} schemas: "
      + ", ".join(f"{name} {count}" for name, count in sorted(used.items())))
sys.exit(1 if failures else 0)
