"""Debian's kernel for an architecture, fetched once with apt and kept,
unpacked, in a cache outside the source tree. apt works there on package
lists of its own, of the kernel's architecture alone, made from the
machine's Debian sources: another apt user, such as a test that adds a
source of its own for a while, cannot disturb it. The kernel is the
newest version in the lists whose file the mirror serves: a mirror may
list versions it lacks."""

import functools
import io
import json
import os
import pathlib
import platform
import re
import subprocess
import sys
import tarfile
import tempfile
import urllib.error
import urllib.parse
import urllib.request

SOURCES = pathlib.Path("/etc/apt/sources.list.d/debian.sources")
# A fetch that fails, as a mirror may for a moment, is tried once more.
FETCH_ATTEMPTS = 2
# Where a kernel package keeps its image: ./boot/ until now, the folder of
# its modules in later ones, such as unstable's for loong64.
IMAGE_PLACES = (r"\./boot/vmlinu[xz]-[^/]+", r"\./usr/lib/modules/[^/]+/vmlinu[xz]")
# A versioned kernel package: its kind, its kernel line (6.1, 6.12), the
# rest of its ABI (.0-59, .117+deb13) and its flavour (arm64,
# powerpc64le). Another ABI of the same kind, line and flavour is the same
# kernel in another version; a line of a backport, such as Debian 12's
# 6.12, is another kernel.
VERSIONED = re.compile(r"(linux-(?:image|binary))-([0-9]+\.[0-9]+)([^-]*(?:-[0-9]+)?)-(.+)")
# How long the mirror may take to answer whether it serves a package.
PROBE_SECONDS = 30


def default_cache():
    base = os.environ.get("XDG_CACHE_HOME") or pathlib.Path.home() / ".cache"
    return pathlib.Path(base) / "guessing-game" / "kernels"


# The Debian releases, from the table of architectures: among them, whether
# a release's Release file is held to its Valid-Until date, which unstable's
# may be past on a mirror that is a snapshot.
RELEASES = json.loads((pathlib.Path(__file__).resolve().parents[1] / "cmake" / "architectures.json").read_text())[
    "releases"
]


def release_sources(release, directory):
    """Sources for another Debian release than the machine's: its suite from
    the mirror and with the keys of the machine's first Debian source."""
    stanza = SOURCES.read_text().split("\n\n")[0]
    fields = dict(re.findall(r"^([\w-]+):[ \t]*(.*)$", stanza, re.MULTILINE))
    lines = ["Types: deb", f"URIs: {fields['URIs']}", f"Suites: {release}", "Components: main"]
    if "Signed-By" in fields:
        lines.append(f"Signed-By: {fields['Signed-By']}")
    if not RELEASES[release]["check_valid_until"]:
        lines.append("Check-Valid-Until: no")
    sources = directory / "release.sources"
    sources.write_text("\n".join(lines) + "\n")
    return sources


def private_apt(directory, architecture, release=None):
    """The options that give apt-get and apt-cache their own state and cache
    under `directory`, the Debian sources (of `release`, if it is not the
    machine's) and nothing else, and the architecture alone; the trusted
    keys and apt's own settings stay the machine's."""
    for folder in ("lists/partial", "cache/archives/partial", "sources.list.d", "preferences.d"):
        (directory / folder).mkdir(parents=True)
    (directory / "status").touch()
    settings = {
        "Dir::State::Lists": directory / "lists",
        "Dir::State::status": directory / "status",
        "Dir::Cache": directory / "cache",
        "Dir::Etc::SourceList": "/dev/null",
        "Dir::Etc::SourceParts": directory / "sources.list.d",
        "Dir::Etc::Preferences": directory / "preferences",
        "Dir::Etc::PreferencesParts": directory / "preferences.d",
        "APT::Architecture": architecture,
        "APT::Architectures": architecture,
    }
    sources = release_sources(release, directory) if release else SOURCES
    (directory / "sources.list.d" / "debian.sources").symlink_to(sources)
    return [option for name, value in settings.items() for option in ("-o", f"{name}={value}")]


def run(command, **options):
    """Runs an apt command; its output only if it fails."""
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command[:2])} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def image_package(metapackage, apt):
    """The package that holds the kernel image a metapackage such as
    linux-image-arm64:arm64 stands for, as the package lists know it now: its
    versioned linux-image-* or, where that is itself only a dependency on the
    parts, as in unstable, the linux-binary-* it depends on."""
    package = metapackage
    while True:
        depends = run(["apt-cache", *apt, "depends", "--no-recommends", "--no-suggests", package])
        binary = re.search(r"Depends: (linux-binary-\S+)", depends)
        if binary:
            return binary.group(1)
        image = re.search(r"Depends: (linux-image-\S+)", depends)
        if not image:
            if package == metapackage:
                raise RuntimeError(f"{metapackage} depends on no kernel package:\n{depends}")
            return package
        package = image.group(1)


def image_member(archive):
    """The name of the kernel image in the package's archive."""
    names = archive.getnames()
    for place in IMAGE_PLACES:
        found = [name for name in names if re.fullmatch(place, name)]
        if found:
            (name,) = found
            return name
    raise RuntimeError("no kernel image in ./boot/ or ./usr/lib/modules/*/ of the package")


def namesakes(package):
    """The pattern of the names of the versioned kernel package's other
    versions: its kind, line and flavour, with any numbers in the rest of
    its ABI."""
    versioned = VERSIONED.fullmatch(package.partition(":")[0])
    if not versioned:
        raise RuntimeError(f"{package} is not a versioned kernel package")
    kind, line, rest, flavour = versioned.groups()
    return re.compile(f"{kind}-{re.escape(line)}{re.sub('[0-9]+', '[0-9]+', re.escape(rest))}-{re.escape(flavour)}")


def downloads(package, apt):
    """Every version in the package lists of the versioned kernel package
    and of its namesakes, as (package, version, URI)."""
    namesake = namesakes(package)
    found = run(["apt-cache", *apt, "search", "--names-only", "^linux-(image|binary)-[0-9]"]).splitlines()
    names = [name for name, _, _ in (line.partition(" ") for line in found) if namesake.fullmatch(name)]
    madison = run(["apt-cache", *apt, "madison", *names]).splitlines()
    wanted = [f"{name.strip()}={version.strip()}" for name, version, _ in (line.split("|") for line in madison)]
    printed = run(["apt-get", *apt, "download", "--print-uris", *wanted])
    # Each line: 'URI' PACKAGE_VERSION_ARCHITECTURE.deb SIZE HASH, the
    # version's colon written %3a.
    return [
        (name, urllib.parse.unquote(version), uri)
        for uri, name, version in re.findall(r"^'([^']+)' ([^_]+)_([^_]+)_\S+\.deb ", printed, re.MULTILINE)
    ]


def newer_first(first, second):
    """Orders two (package, version, URI) by their Debian versions, newer first."""
    if first[1] == second[1]:
        return 0
    newer = subprocess.run(["dpkg", "--compare-versions", first[1], "gt", second[1]]).returncode == 0
    return -1 if newer else 1


def served(uri):
    """Whether the mirror serves the file, by a HEAD request: the package
    lists may name a version whose file it lacks. Any answer but 404 or
    success is a failed fetch."""
    try:
        with urllib.request.urlopen(urllib.request.Request(uri, method="HEAD"), timeout=PROBE_SECONDS):
            return True
    except urllib.error.HTTPError as error:
        if error.code == 404:
            return False
        raise RuntimeError(f"{uri}: {error}") from error
    except OSError as error:
        raise RuntimeError(f"{uri}: {error}") from error


def newest_served(candidates):
    """The newest of the (package, version, URI) whose file the mirror serves."""
    ordered = sorted(candidates, key=functools.cmp_to_key(newer_first))
    for candidate in ordered:
        if served(candidate[2]):
            return candidate
    tried = "\n".join(f"  {uri}" for _, _, uri in ordered)
    raise RuntimeError(f"the mirror serves none of the versions in its package lists:\n{tried}")


def fetch(metapackage, scratch, release=None):
    """Fetches the metapackage's kernel, of `release` or the machine's own,
    into `scratch`; returns the image's path and the name of the package it
    came from."""
    architecture = metapackage.partition(":")[2]
    apt = private_apt(scratch / "apt", architecture, release)
    run(["apt-get", *apt, "-q", "update"])
    package, version, _ = newest_served(downloads(image_package(metapackage, apt), apt))
    run(["apt-get", *apt, "-q", "download", f"{package}={version}"], cwd=scratch)
    (deb,) = scratch.glob("*.deb")
    contents = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, capture_output=True).stdout
    image = scratch / "image"
    with tarfile.open(fileobj=io.BytesIO(contents)) as archive:
        image.write_bytes(archive.extractfile(image_member(archive)).read())
    return image, deb.name


def kernel_image(metapackage, cache=None, release=None):
    """The path of the kernel image of the metapackage's kernel, of `release`
    or the machine's own, fetching it if the cache lacks it, and the
    versioned package it came from. Once fetched,
    it is kept: apt takes longer to fetch the package lists than the machine
    takes to boot."""
    cache = pathlib.Path(cache) if cache else default_cache()
    name, _, architecture = metapackage.partition(":")
    # By the release it is of, the machine's included: a cache that roots of
    # other releases share must not give one release's kernel for another's.
    of_release = release or platform.freedesktop_os_release()["VERSION_CODENAME"]
    kept = cache / f"{name}_{architecture}_{of_release}.vmlinux"
    origin = kept.with_suffix(".package")
    if kept.exists() and origin.exists():
        return kept, origin.read_text().strip()
    cache.mkdir(parents=True, exist_ok=True)
    for attempt in range(1, FETCH_ATTEMPTS + 1):
        with tempfile.TemporaryDirectory(dir=cache) as scratch:
            try:
                image, package = fetch(metapackage, pathlib.Path(scratch), release)
            except (RuntimeError, subprocess.CalledProcessError) as error:
                if attempt == FETCH_ATTEMPTS:
                    raise
                print(f"fetching {metapackage} failed, trying again: {error}", file=sys.stderr)
                continue
            # Whole or not at all, for another test fetching the same kernel.
            os.replace(image, kept)
            origin.write_text(package + "\n")
            return kept, package


if __name__ == "__main__":
    # For .ci/run's clean roots: debian_kernel.py sources RELEASE DIRECTORY
    # writes the sources of another release into DIRECTORY and prints their path.
    if len(sys.argv) != 4 or sys.argv[1] != "sources":
        sys.exit("usage: debian_kernel.py sources RELEASE DIRECTORY")
    print(release_sources(sys.argv[2], pathlib.Path(sys.argv[3])))
