#!/usr/bin/env python3
"""Rewrites every passage of the docs that repeats a fact, from that fact's
one home: the game's rules and texts from its source (src/logic/game.hpp,
src/logic/dialogue.hpp), the names it is published under from
identity.json, the package build's dependencies from debian/control, and
the table of architectures through tools/architectures.py, which writes the
cross presets and the README's table.

Usage:
  regenerate.py           rewrites them
  regenerate.py --check   changes nothing; fails with the diff where it would change a file

Both fail, changing nothing, where the README or the manual quotes a line
the game writes outside the passages written here (a copy by hand), or
where a template that the build fills with the rules (cmake/GameRules.cmake)
writes a rule's value itself.

A passage is the lines between two marker lines, in the file's comment
syntax ("<!-- NAME: written by tools/regenerate.py -->" and
"<!-- end of NAME -->" in markdown, the same after .\\" in roff), or a whole
field where the file has no comments to mark it with. Its wording is
written below; edit it here, then run this.
"""

import codecs
import difflib
import json
import os
import pathlib
import re
import sys

import architectures

SOURCE = architectures.SOURCE
COMMAND = "python3 tools/regenerate.py"

WORDS = "zero one two three four five six seven eight nine ten eleven twelve".split()
ORDINALS = "zeroth first second third fourth fifth sixth seventh eighth ninth tenth eleventh twelfth".split()


class Failure(Exception):
    """What keeps a file from being written, said as the command's error."""


def word(number, names=WORDS):
    if not 0 <= number < len(names):
        raise Failure(f"regenerate.py has no word for {number}: add it to its table of words")
    return names[number]


def ordinal(number):
    return word(number, ORDINALS)


def read(name):
    return (SOURCE / name).read_text(encoding="utf-8")


def rules_of(header):
    """The game's integer constants, as game.hpp declares them."""
    rules = {name: int(value) for name, value in re.findall(r"inline constexpr int (\w+) = (-?\d+);", header)}
    for name in ("lowestNumber", "highestNumber", "allowedWrongGuesses"):
        if name not in rules:
            raise Failure(f"src/logic/game.hpp declares no `inline constexpr int {name} = ...;`")
    return rules


# A declaration of dialogue.hpp: its type, name and value, a string literal
# or an expression (which may span lines, and hold literals with ';').
DECLARATION = re.compile(r'inline constexpr (std::string_view|auto) (\w+) =\s*((?:"(?:[^"\\]|\\.)*"|[^;"])*);')
JOINED_PIECE = re.compile(r"constant_text::(characters|decimal)<(\w+)>\(\)")


def texts_of(header, rules):
    """Every text of dialogue.hpp by its name; the prompt joined from its
    pieces and the rules, as constant_text::joined joins it at compile time."""
    texts, joined = {}, {}
    for kind, name, value in DECLARATION.findall(header):
        value = " ".join(value.split())
        literal = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', value)
        call = re.fullmatch(r"constant_text::(joined|view)\((.*)\)", value)
        if kind == "std::string_view" and literal and literal[1].isascii():
            texts[name] = codecs.decode(literal[1], "unicode_escape")
        elif kind == "auto" and call and call[1] == "joined":
            pieces = JOINED_PIECE.findall(call[2])
            if JOINED_PIECE.sub("", call[2]).strip(", ") or not pieces:
                raise Failure(f"src/logic/dialogue.hpp: regenerate.py cannot read the pieces of {name}: {value}")
            joined[name] = pieces
        elif kind == "std::string_view" and call and call[1] == "view":
            pieces = joined.get(call[2].removeprefix("detail::"))
            if pieces is None:
                raise Failure(f"src/logic/dialogue.hpp: {name} views {call[2]}, which regenerate.py has not read")
            texts[name] = "".join(texts[piece] if how == "characters" else str(rules[piece]) for how, piece in pieces)
        else:
            raise Failure(f"src/logic/dialogue.hpp: regenerate.py cannot read {name} = {value}")
    return texts


def line(text):
    """A text as quoted in prose: without its line's end."""
    return text.removesuffix("\n")


def roff_quoted(text):
    """A text as a roff macro's quoted argument or a line of a roff example."""
    if re.search(r'["\\]', text) or text[:1] in (".", "'"):
        raise Failure(f"regenerate.py does not escape {text!r} for roff: teach roff_quoted")
    return text


def example_game(rules, texts):
    """The documents' example game, as (shown, typed) pairs: a number out of
    range, a wrong guess, "yes", and the win; and the secret it wins with."""
    lowest, highest, wrong = rules["lowestNumber"], rules["highestNumber"], rules["allowedWrongGuesses"]
    if highest - lowest < 2 or wrong < 2:
        raise Failure("the example game needs three numbers in range and two wrong guesses allowed")
    secret = lowest + 2
    def count(left):
        return texts["countOpening"] + str(left) + line(texts["countClosing"])

    return secret, [
        (count(wrong), None),
        (texts["guessPrompt"], str(highest + 2)),
        (texts["guessPrompt"], str(lowest + 1)),
        (line(texts["guessAgain"]), None),
        (count(wrong - 1), None),
        (texts["keepGuessingQuestion"], "yes"),
        (texts["guessPrompt"], str(secret)),
        (line(texts["win"]), None),
        (line(texts["gameOver"]), None),
    ]


def script_guesses(rules):
    """A scripted whole game's guesses: the numbers after the lowest, as
    many as may be wrong."""
    lowest = rules["lowestNumber"]
    last = min(rules["highestNumber"], lowest + rules["allowedWrongGuesses"])
    return [str(number) for number in range(lowest + 1, last + 1)]


def facts():
    """What the passages state, each from its one home, by the names the templates below use."""
    rules = rules_of(read("src/logic/game.hpp"))
    texts = texts_of(read("src/logic/dialogue.hpp"), rules)
    identity = json.loads(read("identity.json"))
    lowest, highest, wrong = rules["lowestNumber"], rules["highestNumber"], rules["allowedWrongGuesses"]
    version = re.match(r"guessing-game \(([^)]+)\)", read("debian/changelog"))
    if not version:
        raise Failure("debian/changelog does not start with a guessing-game version")
    return dict(
        rules=rules,
        texts=texts,
        identity=identity,
        lowest=lowest,
        highest=highest,
        wrong_in_words=word(wrong),
        last_wrong=ordinal(wrong),
        version=version[1],
        build_architecture=architectures.TABLE["build_architecture"],
        prompt=texts["guessPrompt"],
        question=texts["keepGuessingQuestion"],
        again=line(texts["guessAgain"]),
        win=line(texts["win"]),
        over=line(texts["gameOver"]),
        quit=texts["quitAnswer"],
        cannot_write=line(texts["cannotWrite"]),
        name=identity["name"],
        component_id=identity["component_id"],
    )


# The package build's dependencies, from debian/control: the fields a
# build reads, the set that dpkg-checkbuilddeps requires of every build
# without its being listed, and the virtual packages by their providers.
BUILD_DEPENDS_FIELDS = ["Build-Depends", "Build-Depends-Arch", "Build-Depends-Indep"]
IMPLICIT_BUILD_DEPENDS = ["build-essential"]
PROVIDED_BY = {"debhelper-compat": "debhelper"}
PACKAGE_SECTION = "## The Debian package"
PACKAGE_INSTALL = "sudo apt-get install "


def source_fields(control):
    """The fields of debian/control's first paragraph, continuation lines joined."""
    fields = {}
    name = None
    for field_line in control.split("\n\n", 1)[0].splitlines():
        if field_line.startswith("#"):
            continue
        if field_line[:1].isspace() and name:
            fields[name] += " " + field_line.strip()
        else:
            name, _, value = field_line.partition(":")
            fields[name] = value.strip()
    return fields


def in_default_build(restrictions):
    """Whether a relation with these <...> lists applies to a build with no
    profile: some list whose every term is negated."""
    if not restrictions:
        return True
    return any(all(term.startswith("!") for term in terms.split()) for terms in restrictions)


def build_dependencies(control):
    """The packages a build without profiles needs, one for each relation
    (its first alternative), after the implicit ones."""
    fields = source_fields(control)
    packages = list(IMPLICIT_BUILD_DEPENDS)
    for field in BUILD_DEPENDS_FIELDS:
        for relation in fields.get(field, "").split(","):
            if relation.strip() and in_default_build(re.findall(r"<([^>]*)>", relation)):
                name = re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", relation)[1]
                packages.append(PROVIDED_BY.get(name, name))
    return list(dict.fromkeys(packages))


def readme_packages(readme):
    """The packages of the README's package build line, as a reader copies it."""
    section = readme.split(f"\n{PACKAGE_SECTION}\n", 1)
    if len(section) != 2:
        raise SystemExit(f"README.md has no section '{PACKAGE_SECTION}'")
    lines = [text for text in section[1].split("\n## ", 1)[0].splitlines() if text.startswith(PACKAGE_INSTALL)]
    if len(lines) != 1:
        raise SystemExit(f"README.md's section '{PACKAGE_SECTION}' has {len(lines)} lines '{PACKAGE_INSTALL}...', "
                         "not one")
    return lines[0][len(PACKAGE_INSTALL):].split()


def kernel_test_packages():
    """The packages of the qemu that boots the build machine's kernel test."""
    (row,) = [row for row in architectures.ROWS if row["debian"] == architectures.TABLE["build_architecture"]]
    return row["debian"], row["kernel"]["qemu_packages"]


def readme_sections(f):
    secret, game = example_game(f["rules"], f["texts"])
    transcript = "".join(shown + (typed or "") + "\n" for shown, typed in game)
    kernel_architecture, qemu = kernel_test_packages()
    return {
        "rules": f"""\
A console number-guessing game for one player. The game draws a secret
number from {f['lowest']} to {f['highest']} and gives you {f['wrong_in_words']} wrong guesses to find it. Numbers
outside {f['lowest']} to {f['highest']} are ignored and cost nothing; after each wrong guess the game
tells you how many wrong guesses you have left and asks whether you want to
keep guessing. Answer `{f['quit']}` to stop. Every game ends with `{f['over']}` and exit
status 0.
""",
        "example": f"```\n$ guessing-game\n{transcript}```\n",
        "input": f"""\
Input is read as whitespace-separated tokens, so a script can pipe in a whole
game at once (`printf '{f['lowest'] + 1} yes {secret}\\n' | guessing-game`). A token that is not a
number is skipped like an out-of-range number; end of input, or input that
cannot be read, ends the game with `{f['over']}`. A console left non-blocking
by another program is waited on, not taken for the end of input. If standard
output cannot be written, the game stops at once, reading no more input,
says so on standard error and exits with status 1. As any filter does, it
dies of `SIGPIPE` when the reader of its output leaves (status 141 in a
shell), and of `SIGXFSZ` when it writes past the file size limit (`ulimit
-f`); where those signals are ignored, it exits with status 1 and the message
`{f['cannot_write']}`.
""",
        "install": f"""\
This puts the game in `bin/` and its manual page in `share/man/man6/` under
the prefix (`man guessing-game`), and under `share/` the desktop's entry for
it (`applications/{f['component_id']}.desktop`), its icon
(`icons/hicolor/scalable/apps/`) and its AppStream metadata (`metainfo/`).
""",
        "menu": f"""\
Installed, the game is in the desktop's menu of games as *{f['name']}*
(under *Logic* in menus that sort games), and in software centres that read
AppStream metadata. Chosen there, it plays in a terminal window titled
*{f['name']}*, which stays open after `{f['over']}`, saying so, until you
press Enter. An entry installed under a
prefix starts the game installed beside it; desktops look for entries in
`~/.local/share/applications` and `/usr/share/applications`, among others.
""",
        "package build": f"""\
```
{PACKAGE_INSTALL}{' '.join(build_dependencies(read('debian/control')))}
dpkg-buildpackage -us -uc -b
sudo apt install ../guessing-game_{f['version']}_{f['build_architecture']}.deb
```
""",
        "autopkgtest": f"""\
```
autopkgtest -B ../guessing-game_{f['version']}_{f['build_architecture']}.deb . -- null
```
""",
        "tests": f"""\
Build and run all the tests (needs, besides the above, Ninja, GoogleTest,
Google Benchmark, valgrind, groff and Python 3: `apt-get install ninja-build
libgtest-dev libbenchmark-dev valgrind groff-base python3`; the checks of
the desktop's files, which skip without them, need `desktop-file-utils
appstream appstream-generator appstream-compose librsvg2-common dpkg-dev
xvfb xterm xdotool libglib2.0-bin imagemagick`, the check of the hardening
`devscripts`, and the kernel test qemu's emulator of the machine, on
{kernel_architecture} `{' '.join(qemu)}`):
""",
    }


def manual_sections(f):
    secret, game = example_game(f["rules"], f["texts"])
    transcript = "".join(roff_quoted(shown) + (f"\\fB{typed}\\fP" if typed else "") + "\n" for shown, typed in game)
    quit_answer = f["quit"]
    return {
        "name": f"guessing-game \\- guess a secret number from {f['lowest']} to {f['highest']}\n",
        "description": f"""\
.B guessing-game
plays one game of guessing a secret number with one player at the console.
At start it draws a secret whole number from {f['lowest']} to {f['highest']} and tells the player how
many wrong guesses they may still make: {f['wrong_in_words']}.
It then asks for a guess with the prompt
.RB \\(lq "{roff_quoted(f['prompt'])}" \\(rq .
.PP
A guess equal to the secret wins: the game writes \\fB{roff_quoted(f['win'])}\\fP and ends.
A wrong guess from {f['lowest']} to {f['highest']} costs one turn: the game writes
.BR "{roff_quoted(f['again'])}" ,
tells how many wrong guesses are left, and asks
.RB \\(lq "{roff_quoted(f['question'])}" \\(rq .
The question is asked after every wrong guess, the {f['last_wrong']} one included.
""",
        "ignored input": f"""\
A number below {f['lowest']} or above {f['highest']}, however large, costs nothing: the game asks
for another guess without a word.
So does a token that does not begin with a number, such as
.B three
or
.BR abc ;
it is skipped up to the next whitespace.
""",
        "ending": f"""\
The game ends when a guess wins, when no wrong guesses are left, when the
answer to the question is exactly
.B {roff_quoted(quit_answer)}
(any other word, including
.B {roff_quoted(quit_answer.capitalize())}
and
.BR {roff_quoted(quit_answer[0])} ,
lets the game go on), or when standard input ends or cannot be read, as
after Ctrl-D at a terminal.
Every game, however it ends, writes \\fB{roff_quoted(f['over'])}\\fP as its last line
and exits.
""",
        "menu": f"""\
The game is also in the desktop's menu of games, as
.BR "{roff_quoted(f['name'])}" ,
and in the software centres that read AppStream metadata.
Started from there, it plays in a terminal window, which stays open once
the game has ended, so that its last lines can be read, until Enter is
pressed.
""",
        "exit status": f"""\
.TP
.B 0
The game was played to its end, however it ended.
.TP
.B 1
Standard output could not be written: the game stops there, reading no more
input, and a message says so on standard error.
.PP
As any filter does, the game dies of
.B SIGPIPE
when the reader of its output leaves (status 141 in a shell), and of
.B SIGXFSZ
when it writes past the file size limit.
Where those signals are ignored, it exits with status 1 and the message
.RB \\(lq "{roff_quoted(f['cannot_write'])}" \\(rq .
""",
        "examples": f"""\
A game with the secret {secret}, the player's input in bold:
.PP
.RS
.nf
{transcript}.fi
.RE
.PP
A whole game from a script:
.PP
.RS
.EX
printf \\(aq{' yes '.join(script_guesses(f['rules']))}\\en\\(aq | guessing-game
.EE
.RE
""",
    }


def control_fields(f):
    return {
        "Maintainer": f["identity"]["maintainer"],
        "Homepage": f["identity"]["homepage"],
        "Description": f"""\
console game of guessing a number from {f['lowest']} to {f['highest']}
 The game draws a secret number from {f['lowest']} to {f['highest']}, and a game ends at the {f['last_wrong']}
 wrong guess unless a guess finds it first. Numbers outside {f['lowest']} to {f['highest']} cost
 nothing; after each wrong guess it tells how many are left and asks whether
 to keep guessing.
 .
 Guesses and answers are read from standard input as whitespace-separated
 words, so a game can be played at a terminal or driven by a script. Once
 started, the game confines itself to reading and writing its console.""",
    }


def marker_pattern(comment, inner):
    """A pattern of a marker line in COMMENT's syntax around the pattern INNER."""
    return "^" + re.escape(comment).replace(r"\{\}", inner) + "$"


def with_sections(path, text, sections, comment):
    """TEXT with each section's lines between its markers, written in
    COMMENT's syntax, replaced; every marker line must be one of them."""
    for name, content in sections.items():
        start, end = (comment.format(f"{name}: written by tools/regenerate.py"), comment.format(f"end of {name}"))
        if text.count(start + "\n") != 1 or text.count(end + "\n") != 1:
            raise Failure(f"{path} must hold each of these lines once: {start!r} and {end!r}")
        before, rest = text.split(start + "\n")
        _, after = rest.split(end + "\n")
        text = f"{before}{start}\n{content}{end}\n{after}"
    marker = re.compile(marker_pattern(comment, r"(?:(.*): written by tools/regenerate\.py|end of (.*))"), re.MULTILINE)
    unknown = {name for match in marker.finditer(text) for name in match.groups() if name} - set(sections)
    if unknown:
        raise Failure(f"{path} marks sections that regenerate.py does not write: {sorted(unknown)}")
    return text


def stray_quotes(path, text, f, comment):
    """Where TEXT quotes a line the game writes outside the sections written
    here: a copy by hand, which a change of the text would leave behind."""
    section = (marker_pattern(comment, r"(.*): written by tools/regenerate\.py") + r"\n.*?\n"
               + marker_pattern(comment, r"end of \1") + r"\n")
    outside = re.sub(section, "", text, flags=re.DOTALL | re.MULTILINE)
    quoted = [re.escape(f[name]) for name in ("prompt", "question", "again", "win", "over", "cannot_write")]
    count_line = re.escape(f["texts"]["countOpening"]) + r"\d+" + re.escape(line(f["texts"]["countClosing"]))
    return [f"{path} quotes {found!r} outside the passages regenerate.py writes: mark it and write it there"
            for found in re.findall("|".join(quoted + [count_line]), outside)]


# The files the build fills with the rules (cmake/GameRules.cmake), which
# must state them by placeholder alone, or a rule changed would leave them.
RULE_TEMPLATES = ["desktop/entry.desktop.in", "desktop/metainfo.xml.in"]


def literal_rules(path, text, rules):
    """Where a template writes a rule's value itself, in digits or words."""
    values = set(rules.values())
    text = re.sub(r"@[A-Z_]+@", "", text)
    numbers = [found for found in re.findall(r"(?<![\w.@-])(\d+)(?![\w.])", text) if int(found) in values]
    words = [found for value in values for names in (WORDS, ORDINALS) if 0 <= value < len(names)
             for found in re.findall(rf"\b{names[value]}\b", text, re.IGNORECASE)]
    return [f"{path} writes {found!r} where a rule is filled in: state it by its placeholder (cmake/GameRules.cmake)"
            for found in numbers + words]


def with_field(path, text, name, value):
    """TEXT with its one field NAME (and its continuation lines) set to VALUE."""
    field = re.compile(rf"^{re.escape(name)}:.*\n(?:[ \t].*\n)*", re.MULTILINE)
    if len(field.findall(text)) != 1:
        raise Failure(f"{path} must have one field {name}")
    return field.sub(lambda _: f"{name}: {value}\n", text)


def with_line(path, text, pattern, replacement):
    """TEXT with the first line that PATTERN matches rewritten; it must have one."""
    changed, count = re.subn(pattern, replacement, text, count=1, flags=re.MULTILINE)
    if not count:
        raise Failure(f"{path} has no line that matches {pattern!r}")
    return changed


def regenerated():
    """Each file's path and its text as the facts give it."""
    f = facts()
    table_problems = architectures.table_problems()
    if table_problems:
        raise Failure("cmake/architectures.json: " + "; ".join(table_problems))
    identity = f["identity"]

    readme = architectures.readme_text(with_sections("README.md", read("README.md"), readme_sections(f),
                                                     "<!-- {} -->"))

    control = read("debian/control")
    for name, value in control_fields(f).items():
        control = with_field("debian/control", control, name, value)

    copyright_file = with_field("debian/copyright", read("debian/copyright"), "Upstream-Contact",
                                identity["maintainer"])
    copyright_file = with_line("debian/copyright", copyright_file, r"^(Copyright: [0-9-]+) .*$",
                               rf"\g<1> {identity['developer']['name']}")
    license_text = with_line("LICENSE", read("LICENSE"), r"^(Copyright \(c\) [0-9-]+) .*$",
                             rf"\g<1> {identity['developer']['name']}")
    # The latest entry's trailer: its maintainer, who signs the next release.
    changelog = with_line("debian/changelog", read("debian/changelog"), r"^ -- .*?(  .*)$",
                          rf" -- {identity['maintainer']}\g<1>")

    manual = with_sections("doc/guessing-game.6.in", read("doc/guessing-game.6.in"), manual_sections(f), '.\\" {}')
    strays = [fault for template in RULE_TEMPLATES for fault in literal_rules(template, read(template), f["rules"])]
    strays += stray_quotes("README.md", readme, f, "<!-- {} -->") + stray_quotes("doc/guessing-game.6.in", manual, f,
                                                                              '.\\" {}')
    if strays:
        raise Failure("\n".join(strays))

    return {
        "README.md": readme,
        "doc/guessing-game.6.in": manual,
        "debian/control": control,
        "debian/copyright": copyright_file,
        "debian/changelog": changelog,
        "LICENSE": license_text,
        "CMakePresets.json": architectures.presets_text(),
    }


def main(arguments):
    if arguments not in ([], ["--check"]):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        texts = regenerated()
    except Failure as failure:
        print(f"regenerate.py: {failure}", file=sys.stderr)
        return 1
    changed = {name: text for name, text in texts.items() if read(name) != text}
    if arguments == ["--check"]:
        for name, text in changed.items():
            print(f"{name} is not as its facts' homes give it: run `{COMMAND}` and review the diff")
            sys.stdout.writelines(difflib.unified_diff(read(name).splitlines(keepends=True),
                                                       text.splitlines(keepends=True), f"a/{name}", f"b/{name}"))
        if not changed:
            print(f"the {len(texts)} files that repeat a fact are as {COMMAND} writes them")
        return 1 if changed else 0
    # Every text before any file, so that an error leaves them all as they
    # were; each file whole or not at all.
    for name, text in changed.items():
        (SOURCE / (name + ".new")).write_text(text, encoding="utf-8")
    for name in changed:
        os.replace(SOURCE / (name + ".new"), SOURCE / name)
        print(f"rewrote {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
