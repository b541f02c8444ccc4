#!/usr/bin/env python3
"""Judges a map drawn by `vantrel_image info --svg` with a real XML parser,
against the facts `info --json` gives for the same image.

    check_map_svg.py MAP.svg REPORT.json

The SVG must parse as XML with an <svg> root in the SVG namespace, carry the
image's name in its title, have one region group per region of the report
(same order and offsets) whose text names it, and show every problem: its
message listed and a numbered marker on the map."""
import json
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"

# What the drawing must say of each kind of region in the report.
NAMES = {
    "boot2": "boot2",
    "boot_message": "boot message",
    "fill": "0xFF",
    "third_image": "third image",
    "stray_data": "data where the layout has 0xFF",
}


def texts(element):
    return [t.text or "" for t in element.iter(SVG + "text")]


def main(svg_path, json_path):
    report = json.load(open(json_path, encoding="utf-8"))
    root = ET.parse(svg_path).getroot()  # raises on anything that is not well-formed XML
    failures = []
    if root.tag != SVG + "svg":
        failures.append("the root is %s, not an SVG element" % root.tag)
    title = root.find(SVG + "title")
    want_title = "Flash map of " + report["image"]
    if title is None or title.text != want_title:
        failures.append("title is %r, not %r" % (None if title is None else title.text, want_title))

    groups = [g for g in root.iter(SVG + "g") if g.get("class", "").startswith("region ")]
    if len(groups) != len(report["regions"]):
        failures.append("%d region groups for %d regions" % (len(groups), len(report["regions"])))
    for group, region in zip(groups, report["regions"]):
        offset = "0x%08x" % region["offset"]
        words = " | ".join(texts(group))
        if group.get("data-offset") != offset:
            failures.append("group %s stands where region %s is" % (group.get("data-offset"), offset))
        if region["kind"] == "program":
            program = {0: "entry 0 (APP1)", 1: "entry 1 (APP2)"}.get(region["entry"], "entry %d" % region["entry"])
            name = program
        else:
            name = NAMES[region["kind"]]
        if name not in words or offset not in words:
            failures.append("region %s (%s) is not named in %r" % (offset, name, words))

    every_text = texts(root)
    for number, problem in enumerate(report["problems"], 1):
        if problem["message"] not in every_text:
            failures.append("problem %d is not listed: %s" % (number, problem["message"]))
        if str(number) not in every_text:
            failures.append("problem %d has no marker" % number)
    circles = len(list(root.iter(SVG + "circle")))
    if circles != len(report["problems"]):
        failures.append("%d markers for %d problems" % (circles, len(report["problems"])))

    for failure in failures:
        print("FAIL: %s: %s" % (svg_path, failure), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
