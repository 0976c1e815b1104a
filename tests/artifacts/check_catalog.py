#!/usr/bin/env python3
"""Composes the software centres' catalogue from the package as Debian's
archive does, and compares it with its reviewed form.

usage: check_catalog.py --build-dir=BUILD [--cmake=CMAKE] --program=NAME --component-id=ID --scratch=DIR
                        --expected=DIR
       check_catalog.py --deb=DEB --program=NAME --component-id=ID --scratch=DIR --expected=DIR

With --build-dir, the build is installed under /usr in a staging tree and
packed into a .deb NAME (a control file and md5sums, as debhelper writes
them); with --deb, a package already built is taken. Two composers then
read it:

- appstream-generator, which makes Debian's archive catalogue, over a local
  archive of that one package and its Packages index, with downloads off;
- appstreamcli compose, over the package's files as installed.

Each catalogue, normalised (see normalised()), must be as
DIR/RELEASE/COMPOSER.xml has it, RELEASE the machine's Debian codename, as
each release's AppStream composes its own (Debian 13's keeps the developer) (tests/support/compare_expected.py, which also updates it); each
icon it caches for the component ID must be a PNG of its size, and no hint
may be of a severity above info.

Exits 77, saying which, where the machine lacks a program it needs.
"""

import argparse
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

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import compare_expected  # noqa: E402
from architectures import machine_release  # noqa: E402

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
        icons_file = data / f"icons-{size}x{size}.tar.gz"
        if not icons_file.is_file():
            return None
        with tarfile.open(icons_file) as icons:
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


def normalised(catalog):
    """The catalogue as its reviewed form holds it: without the AppStream
    version and origin that the composer's version and the archive give,
    each text's spaces collapsed and the whole indented alike, since the
    composers lay them out each their own way."""
    for attribute in ["version", "origin"]:
        catalog.attrib.pop(attribute, None)
    for element in catalog.iter():
        element.text = " ".join(element.text.split()) if element.text else None
        element.tail = None
    ElementTree.indent(catalog)
    return ElementTree.tostring(catalog, encoding="unicode") + "\n"


def faults_of(composer, catalog, hints, icon_file, options):
    faults = []
    for severity, hint in hints:
        print(f"{composer}: {severity}: {hint}")
        if severity in FAILING_SEVERITIES:
            faults.append(f"{composer}: a hint of severity {severity}: {hint}")
    # What the reviewed form cannot hold: that each cached icon is a PNG of its size.
    for icon in catalog.iterfind(f"component[id='{options.component_id}']/icon[@type='cached']"):
        size = (int(icon.get("width")), int(icon.get("height")))
        data = icon_file(size[0], icon.text)
        if data is None or png_size(data) != size:
            faults.append(f"{composer}: the icon {icon.text} cached at {size[0]} px is no PNG of that size")
    expected = pathlib.Path(options.expected) / machine_release() / f"{composer.replace(' ', '-')}.xml"
    if compare_expected.compare_text(expected, normalised(catalog), f"{composer}'s catalogue") != 0:
        faults.append(f"{composer}: the catalogue is not as {expected} has it")
    return faults


def check(options, programs):
    scratch = pathlib.Path(options.scratch).resolve()
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    deb = staged_package(options, programs, scratch) if options.build_dir else pathlib.Path(options.deb).resolve()
    tree = scratch / "installed"
    run(programs["dpkg-deb"], "--extract", str(deb), str(tree))
    archive, architecture = local_archive(deb, programs, scratch)
    faults = []
    for composer, compose in [
        ("appstream-generator", lambda: generator_catalog(archive, architecture, programs, scratch)),
        ("appstreamcli compose", lambda: compose_catalog(tree, programs, scratch)),
    ]:
        try:
            faults += faults_of(composer, *compose(), options)
        except Failure as failure:
            faults.append(str(failure))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--build-dir", help="a build to install and pack")
    source.add_argument("--deb", help="a package already built")
    parser.add_argument("--cmake", default="cmake", help="the cmake that installs the build")
    parser.add_argument("--component-id", required=True)
    parser.add_argument("--program", required=True, help="the game's file name, which names the package staged")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--expected", required=True, help="the directory of the catalogue's reviewed forms")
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
