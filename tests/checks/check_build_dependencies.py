#!/usr/bin/env python3
"""Checks that the README's line that installs what the package build needs
names exactly debian/control's build dependencies.

usage: check_build_dependencies.py SOURCE_DIR

The line is the `sudo apt-get install` of the README's section on the
Debian package. It must name each package that a build without profiles
needs (every relation of Build-Depends, Build-Depends-Arch and
Build-Depends-Indep but those only a profile asks for; one alternative of
each), with the build-essential set that dpkg-checkbuilddeps requires of
every build, and nothing else. A virtual package is named by the package
that provides it.
"""

import pathlib
import re
import sys

SECTION = "## The Debian package"
INSTALL = "sudo apt-get install "
FIELDS = ["Build-Depends", "Build-Depends-Arch", "Build-Depends-Indep"]
# Required of every build by dpkg-checkbuilddeps, without being listed.
IMPLICIT = {"build-essential"}
# The virtual packages of debian/control, by the package that provides them.
PROVIDED_BY = {"debhelper-compat": "debhelper"}


def source_fields(control):
    """The fields of debian/control's first paragraph, continuation lines joined."""
    fields = {}
    name = None
    for line in control.split("\n\n", 1)[0].splitlines():
        if line.startswith("#"):
            continue
        if line[:1].isspace() and name:
            fields[name] += " " + line.strip()
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def in_default_build(restrictions):
    """Whether a relation with these <...> lists applies to a build with no
    profile: some list whose every term is negated."""
    if not restrictions:
        return True
    return any(all(term.startswith("!") for term in terms.split()) for terms in restrictions)


def build_dependencies(control):
    """Each relation a build without profiles needs, as a set of alternatives."""
    fields = source_fields(control)
    relations = []
    for field in FIELDS:
        for relation in fields.get(field, "").split(","):
            if not relation.strip():
                continue
            restrictions = re.findall(r"<([^>]*)>", relation)
            if not in_default_build(restrictions):
                continue
            names = {re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", alternative)[1] for alternative in relation.split("|")}
            relations.append({PROVIDED_BY.get(name, name) for name in names})
    return relations


def readme_packages(readme):
    section = readme.split(f"\n{SECTION}\n", 1)
    if len(section) != 2:
        raise SystemExit(f"README.md has no section '{SECTION}'")
    lines = [line for line in section[1].split("\n## ", 1)[0].splitlines() if line.startswith(INSTALL)]
    if len(lines) != 1:
        raise SystemExit(f"README.md's section '{SECTION}' has {len(lines)} lines '{INSTALL}...', not one")
    return lines[0][len(INSTALL):].split()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = pathlib.Path(sys.argv[1])
    named = readme_packages((source / "README.md").read_text(encoding="utf-8"))
    relations = build_dependencies((source / "debian" / "control").read_text(encoding="utf-8"))
    faults = []
    if len(set(named)) != len(named):
        faults.append(f"the README names a package twice: {named}")
    unmet = [sorted(relation) for relation in relations if not relation & set(named)]
    if unmet:
        faults.append(f"the README's line lacks these build dependencies: {unmet}")
    missing_implicit = sorted(IMPLICIT - set(named))
    if missing_implicit:
        faults.append(f"the README's line lacks {missing_implicit}, which every package build needs")
    extra = sorted(set(named) - IMPLICIT - set().union(*relations))
    if extra:
        faults.append(f"the README's line names packages that debian/control does not ask for: {extra}")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"the README's line names the {len(relations)} build dependencies and {sorted(IMPLICIT)}: {named}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
