#!/usr/bin/env python3
"""Composes the software centres' catalogue from the package as Debian's
archive does, and checks that it lists the game whole.

usage: check_catalog.py --build-dir=BUILD [--cmake=CMAKE] --component-id=ID --program=NAME --scratch=DIR
       check_catalog.py --deb=DEB --component-id=ID --program=NAME --scratch=DIR

With --build-dir, the build is installed under /usr in a staging tree and
packed into a .deb (a control file and md5sums, as debhelper writes them);
with --deb, a package already built is taken. Two composers then read it:

- appstream-generator, which makes Debian's archive catalogue, over a local
  archive of that one package and its Packages index, with downloads off;
- appstreamcli compose, over the package's files as installed.

Each must give the component ID with the metadata's name, summary and
description, an icon cached at 64 and 128 px, the launchable ID.desktop
that the package installs, the entry's keywords and categories, and
provides/binary naming the program NAME that the package installs; and no
hint of a severity above info.

Exits 77, saying which, where the machine lacks a program it needs.
"""

import argparse
import configparser
import gzip
import hashlib
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import xml.etree.ElementTree as ElementTree

SKIPPED_STATUS = 77
ICON_SIZES = [64, 128]
# Severities above info, in AppStream's order; info and pedantic are advice.
FAILING_SEVERITIES = {"error", "warning"}
REPORT_LETTERS = {"E": "error", "W": "warning", "I": "info", "P": "pedantic"}
SUITE = "local"
SECTION = "main"

# Each program, and the Debian package that has it.
PROGRAMS = {
    "appstream-generator": "appstream-generator",
    "appstreamcli": "appstream",
    "dpkg-deb": "dpkg",
    "dpkg-scanpackages": "dpkg-dev",
}


class Failure(Exception):
    pass


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options)


def staged_package(options, programs, scratch):
    """The .deb of the build installed under /usr, with a control file and
    the md5sums that the generator reads the package's files from."""
    tree = scratch / "staging"
    run(options.cmake, "--install", options.build_dir, "--prefix", "/usr", env={**os.environ, "DESTDIR": str(tree)})
    architecture = run("dpkg", "--print-architecture").stdout.strip()
    control = tree / "DEBIAN"
    control.mkdir()
    (control / "control").write_text(f"Package: {options.program}\n"
                                     "Version: 0\n"
                                     f"Architecture: {architecture}\n"
                                     "Maintainer: The tests <tests@localhost>\n"
                                     "Description: the build, installed\n"
                                     " Packed for the catalogue's composers.\n")
    sums = []
    for file in sorted(path for path in tree.rglob("*") if path.is_file() and control not in path.parents):
        sums.append(f"{hashlib.md5(file.read_bytes()).hexdigest()}  {file.relative_to(tree)}\n")
    (control / "md5sums").write_text("".join(sums))
    deb = scratch / f"staged_0_{architecture}.deb"
    run(programs["dpkg-deb"], "--root-owner-group", "--build", str(tree), str(deb))
    return deb


def local_archive(deb, programs, scratch):
    """An archive of one suite that holds DEB alone, and its architecture."""
    archive = scratch / "archive"
    pool = archive / "pool" / SECTION
    pool.mkdir(parents=True)
    shutil.copy(deb, pool)
    architecture = run(programs["dpkg-deb"], "--field", str(deb), "Architecture").stdout.strip()
    index = run(programs["dpkg-scanpackages"], "pool", "/dev/null", cwd=archive).stdout
    binaries = archive / "dists" / SUITE / SECTION / f"binary-{architecture}"
    binaries.mkdir(parents=True)
    (binaries / "Packages").write_text(index)
    with gzip.open(binaries / "Packages.gz", "wt") as packed:
        packed.write(index)
    return archive, architecture


def generator_catalog(archive, architecture, programs, scratch):
    """appstream-generator's catalogue of the archive, and its hints."""
    workspace = scratch / "generator"
    workspace.mkdir()
    config = {
        "ProjectName": "local",
        "ArchiveRoot": str(archive),
        "Backend": "debian",
        "MetadataType": "XML",
        "Features": {"noDownloads": True, "optimizePNGSize": False, "metadataTimestamps": False},
        "Suites": {SUITE: {"sections": [SECTION], "architectures": [architecture]}},
        "Icons": {f"{size}x{size}": {"cached": True, "remote": False} for size in ICON_SIZES},
    }
    (workspace / "asgen-config.json").write_text(json.dumps(config, indent=2))
    result = subprocess.run([programs["appstream-generator"], "run", SUITE, "--workspace", str(workspace)],
                            capture_output=True, text=True)
    (workspace / "run.log").write_text(result.stdout + result.stderr)
    if result.returncode != 0:
        raise Failure(f"appstream-generator failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    data = workspace / "export" / "data" / SUITE / SECTION
    catalog = data / f"Components-{architecture}.xml.gz"
    if not catalog.is_file():
        raise Failure(f"appstream-generator wrote no catalogue:\n{result.stdout}{result.stderr}")
    hints_directory = workspace / "export" / "hints" / SUITE
    definitions = json.loads((hints_directory / "hint-definitions.json").read_text())
    hints = []
    with gzip.open(hints_directory / SECTION / f"Hints-{architecture}.json.gz", "rt") as packed:
        for package in json.load(packed):
            for component, tags in package["hints"].items():
                hints += [(definitions[hint["tag"]]["severity"], f"{component}: {hint['tag']} {hint.get('vars', {})}")
                          for hint in tags]

    def icon_file(size, name):
        with tarfile.open(data / f"icons-{size}x{size}.tar.gz") as icons:
            try:
                return icons.extractfile(name).read()
            except KeyError:
                return None

    return read_catalog(catalog), hints, icon_file


def compose_catalog(tree, programs, scratch):
    """appstreamcli compose's catalogue of the installed tree, and its hints."""
    origin = "local"
    result_root = scratch / "compose"
    result = subprocess.run([
        programs["appstreamcli"], "compose", "--no-net", "--no-color", "--print-report=full", f"--origin={origin}",
        f"--result-root={result_root}", f"--hints-dir={result_root / 'hints'}",
        str(tree)
    ], capture_output=True, text=True)
    report = result.stdout + result.stderr
    (scratch / "compose.log").write_text(report)
    share = result_root / "usr" / "share" / "swcatalog"
    catalog = share / "xml" / f"{origin}.xml.gz"
    if not catalog.is_file():
        raise Failure(f"appstreamcli compose wrote no catalogue:\n{report}")
    # Its report is coloured even when told not to be.
    plain = re.sub(r"\x1b\[[0-9;]*m", "", report)
    hints = [(REPORT_LETTERS[letter], tag) for letter, tag in re.findall(r"^\s+([EWIP]): (\S+)$", plain, re.MULTILINE)]
    # It fails on an error hint, and writes what it could.
    if result.returncode != 0 and not any(severity == "error" for severity, _ in hints):
        raise Failure(f"appstreamcli compose failed ({result.returncode}):\n{report}")

    def icon_file(size, name):
        icon = share / "icons" / origin / f"{size}x{size}" / name
        return icon.read_bytes() if icon.is_file() else None

    return read_catalog(catalog), hints, icon_file


def read_catalog(path):
    """The catalogue's root; a composer that rejected every component may
    leave the file empty."""
    with gzip.open(path) as packed:
        text = packed.read()
    return ElementTree.fromstring(text) if text.strip() else ElementTree.Element("components")


def png_size(data):
    if not data.startswith(b"\x89PNG\r\n\x1a\n") or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def paragraphs(description):
    return [" ".join("".join(element.itertext()).split()) for element in description] if description is not None else []


def texts(component, path):
    return [element.text for element in component.iterfind(path)]


class Expected:
    """What the catalogue must say of the component, from the package's files."""

    def __init__(self, tree, component_id, program):
        self.tree = tree
        self.component_id = component_id
        self.program = program
        metainfo_file = tree / "usr" / "share" / "metainfo" / f"{component_id}.metainfo.xml"
        if not metainfo_file.is_file():
            raise Failure(f"the package installs no {metainfo_file.relative_to(tree)}")
        self.metainfo = ElementTree.parse(metainfo_file).getroot()
        self.launchable = f"{component_id}.desktop"

    def entry(self):
        entry_file = self.tree / "usr" / "share" / "applications" / self.launchable
        if not entry_file.is_file():
            return None
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_file, encoding="utf-8")
        return entry["Desktop Entry"]

    def faults(self, composer, catalog, hints, icon_file):
        faults = []
        for severity, hint in hints:
            print(f"{composer}: {severity}: {hint}")
            if severity in FAILING_SEVERITIES:
                faults.append(f"{composer}: a hint of severity {severity}: {hint}")
        components = [component for component in catalog.iterfind("component")
                      if component.findtext("id") == self.component_id]
        if len(components) != 1:
            found = [component.findtext("id") for component in catalog.iterfind("component")]
            return faults + [f"{composer}: {len(components)} components {self.component_id}; the catalogue has {found}"]
        component = components[0]

        def expect(what, shown, wanted):
            if shown != wanted:
                faults.append(f"{composer}: the {what} is {shown!r}, not {wanted!r}")

        for tag in ["name", "summary"]:
            expect(tag, component.findtext(tag), self.metainfo.findtext(tag))
        expect("description", paragraphs(component.find("description")),
               paragraphs(self.metainfo.find("description")))
        expect("launchable", texts(component, "launchable[@type='desktop-id']"), [self.launchable])
        entry = self.entry()
        if entry is None:
            faults.append(f"{composer}: the package installs no entry {self.launchable}, the launchable")
        else:
            expect("keywords", texts(component, "keywords/keyword"), entry.get("Keywords", "").split(";")[:-1])
            expect("categories", sorted(texts(component, "categories/category")),
                   sorted(entry.get("Categories", "").split(";")[:-1]))
        expect("binaries", texts(component, "provides/binary"), [self.program])
        installed = [self.tree / "usr" / directory / self.program for directory in ["bin", "games"]]
        if not any(path.is_file() and os.access(path, os.X_OK) for path in installed):
            faults.append(f"{composer}: the package installs no program {self.program} on the PATH")
        for size in ICON_SIZES:
            names = [icon.text for icon in component.iterfind("icon[@type='cached']")
                     if icon.get("width") == str(size) and icon.get("height") == str(size)]
            if not names:
                faults.append(f"{composer}: no icon cached at {size} px")
                continue
            data = icon_file(size, names[0])
            if data is None or png_size(data) != (size, size):
                faults.append(f"{composer}: the icon {names[0]} cached at {size} px is no PNG of that size")
        return faults


def check(options, programs):
    scratch = pathlib.Path(options.scratch).resolve()
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    deb = staged_package(options, programs, scratch) if options.build_dir else pathlib.Path(options.deb).resolve()
    tree = scratch / "installed"
    run(programs["dpkg-deb"], "--extract", str(deb), str(tree))
    expected = Expected(tree, options.component_id, options.program)
    archive, architecture = local_archive(deb, programs, scratch)
    faults = []
    for composer, compose in [
        ("appstream-generator", lambda: generator_catalog(archive, architecture, programs, scratch)),
        ("appstreamcli compose", lambda: compose_catalog(tree, programs, scratch)),
    ]:
        try:
            found = expected.faults(composer, *compose())
        except Failure as failure:
            found = [str(failure)]
        if not found:
            print(f"{composer}: {options.component_id} is listed whole, with its icon at {ICON_SIZES} px")
        faults += found
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--build-dir", help="a build to install and pack")
    source.add_argument("--deb", help="a package already built")
    parser.add_argument("--cmake", default="cmake", help="the cmake that installs the build")
    parser.add_argument("--component-id", required=True)
    parser.add_argument("--program", required=True, help="the file name of the program the package installs")
    parser.add_argument("--scratch", required=True)
    options = parser.parse_args()

    programs = {name: shutil.which(name) for name in PROGRAMS}
    missing = [f"{name} ({PROGRAMS[name]})" for name, found in programs.items() if not found]
    if missing:
        print(f"skipped: the machine lacks {', '.join(missing)}", file=sys.stderr)
        return SKIPPED_STATUS
    compose = subprocess.run([programs["appstreamcli"], "compose", "--help"], capture_output=True, text=True)
    if compose.returncode != 0:
        print(f"skipped: appstreamcli has no compose (appstream-compose): {compose.stdout}{compose.stderr}",
              file=sys.stderr)
        return SKIPPED_STATUS
    try:
        faults = check(options, programs)
    except (Failure, subprocess.CalledProcessError) as failure:
        detail = f"\n{failure.stderr}" if isinstance(failure, subprocess.CalledProcessError) else ""
        faults = [f"{failure}{detail}"]
    for fault in faults:
        print(f"FAIL: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
