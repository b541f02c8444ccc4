#!/usr/bin/env python3
"""Checks the PowerShell completions the build wrote against the option
table, as no PowerShell runs here: vantrel_image.ps1 holds one entry for
each option a subcommand takes, and vantrel_image_info.ps1 one for each of
vantrel_image_info's, each with its short form, the subcommands that take
it, how its value completes, the words it may be and its help line, and
nothing else; the subcommands are the table's; the completer is registered
for the program; no placeholder is left; and the script's brackets pair up
outside its strings and comments.

  completion_powershell_test.py GENERATOR COMPLETION_DIR IMAGE IMAGE_INFO

GENERATOR is the built vantrel_option_files (its --table is the table),
COMPLETION_DIR the build's completion/ folder, IMAGE and IMAGE_INFO the
built programs, whose help lines the entries' Help must be.
"""
import os
import re
import subprocess
import sys

INSPECTOR = "vantrel_image_info"
QUOTED = r"'((?:[^']|'')*)'"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def run(*args):
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        fail("%s ended with %d: %s" % (" ".join(args), done.returncode, done.stderr.strip()))
    return done.stdout


def unquoted(text):
    return text.replace("''", "'")


def way(value, words):
    """How the table's kind of value completes, in the script's words."""
    if words:
        return "words"
    return {"file": "file", "directory": "dir", "none": ""}.get(value, "none")


def help_lines(text):
    """Each option's help line in a program's help: name -> text."""
    lines = {}
    for match in re.finditer(r"^  (?:-[a-z], )?(--[a-z0-9-]+)(?: \S+)? {2,}(.*)$", text, re.M):
        lines[match.group(1)] = match.group(2)
    return lines


def entries(text, where):
    """The script's option entries: Name -> its fields."""
    found = {}
    for line in text.splitlines():
        line = line.strip()
        if not line.startswith("[pscustomobject]"):
            continue
        fields = dict((key, unquoted(value)) for key, value in re.findall(r"(\w+) = " + QUOTED, line))
        if sorted(fields) != ["Commands", "Help", "Name", "Short", "Value", "Words"]:
            fail("%s: an entry with the fields %s: %s" % (where, sorted(fields), line))
            continue
        if fields["Name"] in found:
            fail("%s names %s twice" % (where, fields["Name"]))
        found[fields["Name"]] = fields
    return found


def code_of(text):
    """The script with its strings and comments blanked."""
    return re.sub(r"'(?:[^']|'')*'|\"(?:[^\"`]|`.)*\"|#[^\n]*", "''", text)


def check_brackets(text, where):
    pairs = {")": "(", "}": "{", "]": "["}
    stack = []
    for number, line in enumerate(code_of(text).splitlines(), 1):
        for char in line:
            if char in "({[":
                stack.append((char, number))
            elif char in pairs:
                if not stack or stack[-1][0] != pairs[char]:
                    fail("%s:%d: an unpaired '%s'" % (where, number, char))
                    return
                stack.pop()
    if stack:
        fail("%s:%d: '%s' is never closed" % (where, stack[-1][1], stack[-1][0]))


def check(path, program, rows, commands, helps):
    where = os.path.basename(path)
    try:
        text = open(path, encoding="utf-8").read()
    except OSError as error:
        fail("cannot read %s: %s" % (path, error))
        return
    for left in re.findall(r"@[A-Z_]+(?::[^@\s]*)?@", text):
        fail("%s keeps the placeholder %s" % (where, left))
    check_brackets(text, where)
    if not re.search(r"Register-ArgumentCompleter -Native -CommandName '%s', '%s\.exe' -ScriptBlock \{" %
                     (program, program), text):
        fail("%s registers no completer for %s and %s.exe" % (where, program, program))
    found = entries(text, where)
    taken = [row for row in rows if any(command in row["commands"] for command in commands)]
    if sorted(found) != sorted(row["name"] for row in taken):
        fail("%s has entries for %s, the table's options are %s" %
             (where, sorted(found), sorted(row["name"] for row in taken)))
    for row in taken:
        entry = found.get(row["name"])
        if not entry:
            continue
        want = {
            "Short": row["letter"],
            "Commands": " ".join(command for command in row["commands"] if command in commands and command != INSPECTOR),
            "Value": way(row["value"], row["words"]),
            "Words": " ".join(row["words"]),
            "Help": helps.get(row["name"]),
        }
        for field, value in want.items():
            if entry[field] != value:
                fail("%s: %s's %s is %r, the table's %r" % (where, row["name"], field, entry[field], value))
    return text


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    generator, completion_dir, image, image_info = sys.argv[1:]
    rows = []
    for line in run(generator, "--table").splitlines():
        name, letter, value, commands, _, words, _ = line.split("\t")
        rows.append({"name": name, "letter": letter, "value": value, "commands": commands.split(),
                     "words": words.split()})
    subcommands = []
    for row in rows:
        for command in row["commands"]:
            if command != INSPECTOR and command not in subcommands:
                subcommands.append(command)
    if len(rows) < 20 or len(subcommands) < 5:
        fail("%s --table is not the option table" % generator)

    helps = {}
    for subcommand in subcommands:
        helps.update(help_lines(run(image, "help", subcommand)))
    text = check(os.path.join(completion_dir, "vantrel_image.ps1"), "vantrel_image", rows, subcommands, helps)
    if text is not None:
        listed = re.search(r"\$subcommands = " + QUOTED + r" -split ' '", text)
        if not listed or sorted(listed.group(1).split()) != sorted(subcommands):
            fail("vantrel_image.ps1's subcommands are %s, the table's %s" %
                 (listed and listed.group(1).split(), subcommands))
    check(os.path.join(completion_dir, INSPECTOR + ".ps1"), INSPECTOR, rows, [INSPECTOR],
          help_lines(run(image_info, "--help")))
    if failures:
        print("%d mismatches between the PowerShell completions and the option table" % len(failures),
              file=sys.stderr)
        return 1
    print("the PowerShell completions hold the table's %d options of vantrel_image's subcommands and "
          "vantrel_image_info's, with their values, words and help lines" % len(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
