#!/usr/bin/env python3
"""Checks that every copy of the option table outside the programs names
exactly the table's options for each command: the help synopses of
vantrel_image and vantrel_image_info, the man pages' synopses, the bash
completions (options, how each value completes, the words of a format
option) and the page's field labels and menus.

  option_tables_test.py GENERATOR IMAGE IMAGE_INFO COMPLETION_DIR MAN_DIR PAGE_HTML

GENERATOR is the built vantrel_option_files (its --table is the table),
IMAGE and IMAGE_INFO the built programs, COMPLETION_DIR the built
completions, MAN_DIR the man pages' sources, PAGE_HTML the page's template,
which GENERATOR fills as the page's build does.
"""
import html.parser
import os
import re
import subprocess
import sys
import tempfile

INSPECTOR = "vantrel_image_info"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def run(*args):
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        fail("%s ended with %d: %s" % (" ".join(args), done.returncode, done.stderr.strip()))
    return done.stdout


class Row:
    def __init__(self, line):
        (self.name, self.letter, self.value, commands, needed, words, self.field) = line.split("\t")
        self.commands = commands.split()
        self.needed = needed.split()
        self.words = words.split()


def read_table(generator):
    rows = [Row(line) for line in run(generator, "--table").splitlines()]
    if len(rows) < 20 or not any(row.name == "--app1" for row in rows):
        fail("the table printed by %s --table is not the option table" % generator)
    return rows


def options_of(rows, command):
    return [row for row in rows if command in row.commands]


def synopsis_options(text):
    """Each option in a usage text with how many brackets are open around it."""
    found = []
    depth = 0
    for token in re.findall(r"\[|\]|--?[a-z][a-z0-9-]*", text):
        if token == "[":
            depth += 1
        elif token == "]":
            depth -= 1
        else:
            found.append((token, depth))
    return found


def check_synopsis(rows, command, usage, where):
    """The usage names each option of `command` once (--help and --version
    aside), the options the command needs outside brackets, the others in."""
    by_word = {}
    for row in options_of(rows, command):
        if row.name not in ("--help", "--version"):
            by_word[row.letter or row.name] = row
    named = synopsis_options(usage)
    words = [word for word, _ in named]
    if sorted(words) != sorted(by_word):
        fail("%s names %s, the table %s" % (where, sorted(words), sorted(by_word)))
    for word, depth in named:
        row = by_word.get(word)
        if row and (command in row.needed) != (depth == 0):
            fail("%s: %s is %s, but the table says %s" % (where, word, "required" if depth == 0 else "optional",
                                                         "required" if command in row.needed else "optional"))


def usage_block(text):
    return text.split("\n\n", 1)[0]


def check_help(rows, subcommands, image, image_info):
    program_usage = usage_block(run(image, "--help"))
    for command in subcommands:
        usage = usage_block(run(image, "help", command))
        if not usage.startswith("usage: vantrel_image %s" % command):
            fail("help %s does not start with its usage: %r" % (command, usage[:60]))
        check_synopsis(rows, command, usage, "the synopsis of help %s" % command)
        # The program's usage holds each subcommand's, led by spaces.
        if usage.replace("usage: ", "       ", 1) not in program_usage.replace("usage: ", "       ", 1):
            fail("vantrel_image --help does not hold the synopsis of %s" % command)
        for line in usage.splitlines():
            if len(line) > 80:
                fail("a line of help %s is longer than 80 columns: %r" % (command, line))
    check_synopsis(rows, INSPECTOR, usage_block(run(image_info, "--help")), "the synopsis of vantrel_image_info")


def check_man_pages(rows, subcommands, man_dir):
    def synopses(path):
        text = open(path, encoding="utf-8").read()
        section = text.split(".SH SYNOPSIS", 1)[1].split("\n.SH ", 1)[0]
        found = {}
        for head, body in re.findall(r'\.SY "?([^"\n]+)"?\n(.*?)\n\.YS', section, re.S):
            # .OP OPTION [VALUE] is an optional option: in brackets.
            body = re.sub(r"^\.OP (.*)$", r"[\1]", body, flags=re.M)
            found.setdefault(head, []).append(body.replace("\\-", "-"))
        return found

    image = synopses(os.path.join(man_dir, "vantrel_image.1.in"))
    for command in subcommands:
        bodies = image.get("vantrel_image " + command)
        if not bodies:
            fail("vantrel_image(1) has no synopsis of %s" % command)
            continue
        check_synopsis(rows, command, "\n".join(bodies), "vantrel_image(1)'s synopsis of %s" % command)
    inspector = [body for body in synopses(os.path.join(man_dir, "vantrel_image_info.1.in")).get(INSPECTOR, [])
                 if "--help" not in body]
    check_synopsis(rows, INSPECTOR, "\n".join(inspector), "vantrel_image_info(1)'s synopsis")


def completion_way(row):
    return {"file": "file", "directory": "dir", "address": "none", "status": "none", "size": "none",
            "none": ""}.get(row.value, "words " + " ".join(row.words))


def bash(completion, script):
    return run("bash", "-c", 'source "$1" || exit 1\n' + script, "bash", completion)


def check_completion(rows, subcommands, completion_dir):
    def offered_options(command):
        words = []
        for row in options_of(rows, command):
            if row.letter and row.value != "none":
                words.append(row.letter)
            words.append(row.name)
        return words

    image = os.path.join(completion_dir, "vantrel_image")
    for command in subcommands:
        got = bash(image, '_vantrel_image_options "%s"' % command).split()
        if sorted(got) != sorted(offered_options(command)):
            fail("the completion offers %s for %s, the table %s" % (got, command, offered_options(command)))
    got = bash(image, 'echo "$_vantrel_image_subcommands"').split()
    if sorted(got) != sorted(subcommands + ["help"]):
        fail("the completion's subcommands are %s, the table's %s" % (got, subcommands))
    info = os.path.join(completion_dir, INSPECTOR)
    got = bash(info, 'echo "$_vantrel_image_info_options"').split()
    if sorted(got) != sorted(offered_options(INSPECTOR)):
        fail("vantrel_image_info's completion offers %s, the table %s" % (got, offered_options(INSPECTOR)))
    for path, function, commands in ((image, "_vantrel_image_values", subcommands),
                                     (info, "_vantrel_image_info_values", [INSPECTOR])):
        taken = [row for row in rows if any(command in row.commands for command in commands)]
        names = [row.name for row in taken] + [row.letter for row in taken if row.letter]
        script = 'source "$1" || exit 1; shift; for o in "$@"; do echo "$o=$(%s "$o")"; done' % function
        answers = run("bash", "-c", script, "bash", path, *names).splitlines()
        got = dict(answer.split("=", 1) for answer in answers)
        for row in taken:
            for name in filter(None, (row.name, row.letter)):
                if got.get(name) != completion_way(row):
                    fail("%s completes the value of %s as %r, the table says %r" %
                         (os.path.basename(path), name, got.get(name), completion_way(row)))


class PageFields(html.parser.HTMLParser):
    """The page's controls that stand for an option, each with the command of
    the form it is in (its data-command), their labels and, for a menu, its
    <option> values."""

    def __init__(self):
        super().__init__()
        self.controls = {}  # id -> (command, option)
        self.labels = {}  # for -> text
        self.menus = {}  # (command, option) -> [values]
        self.label_for = None
        self.menu = None
        self.command = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "form":
            self.command = attrs.get("data-command")
        if "data-option" in attrs:
            self.controls[attrs.get("id")] = (self.command, attrs["data-option"])
        if tag == "label" and "for" in attrs:
            self.label_for = attrs["for"]
            self.labels[self.label_for] = ""
        if tag == "select" and "data-option" in attrs:
            self.menu = (self.command, attrs["data-option"])
            self.menus[self.menu] = []
        if tag == "option" and self.menu:
            self.menus[self.menu].append(attrs.get("value"))

    def handle_endtag(self, tag):
        if tag == "label":
            self.label_for = None
        if tag == "select":
            self.menu = None
        if tag == "form":
            self.command = None

    def handle_data(self, data):
        if self.label_for:
            self.labels[self.label_for] += data


def check_page(rows, generator, page_html):
    with tempfile.TemporaryDirectory() as work:
        filled = os.path.join(work, "page.html")
        run(generator, page_html, filled)
        text = open(filled, encoding="utf-8").read()
    for left in re.findall(r"@(?:FIELD|CHOICES):[^@]*@", text):
        fail("the page keeps the placeholder " + left)
    page = PageFields()
    page.feed(text)
    by_name = {row.name: row for row in rows}
    if len(page.controls) < 10:
        fail("the page has %d fields for options" % len(page.controls))
    if len(set(page.controls.values())) != len(page.controls):
        fail("two of the page's fields stand for one option of a command: %s" % sorted(page.controls.values()))
    for control, (command, option) in page.controls.items():
        row = by_name.get(option)
        if row is None or command not in row.commands:
            fail("the page's field %s stands for %s, which %s does not take" % (control, option, command))
            continue
        if page.labels.get(control) != row.field:
            fail("the page labels %s %r, the table %r" % (option, page.labels.get(control), row.field))
        if row.words:
            values = page.menus.get((command, option))
            # A menu may lead with "auto" of its own when the option has no
            # such word: the output's format left to its name.
            if values and "auto" not in row.words and values[0] == "auto":
                values = values[1:]
            if values != row.words:
                fail("the page's menu for %s offers %s, the table %s" % (option, values, row.words))
        elif (command, option) in page.menus:
            fail("the page has a menu for %s, which takes no word from a list" % option)


def main():
    if len(sys.argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    generator, image, image_info, completion_dir, man_dir, page_html = sys.argv[1:]
    rows = read_table(generator)
    subcommands = []
    for row in rows:
        for command in row.commands:
            if command != INSPECTOR and command not in subcommands:
                subcommands.append(command)
    check_help(rows, subcommands, image, image_info)
    check_man_pages(rows, subcommands, man_dir)
    check_completion(rows, subcommands, completion_dir)
    check_page(rows, generator, page_html)
    if failures:
        print("%d mismatches between the option table and its copies" % len(failures), file=sys.stderr)
        return 1
    print("the help, man page synopses, completions and page name the table's options for %s" %
          ", ".join(subcommands + [INSPECTOR]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
