"""Debian's kernel for an architecture, fetched once with apt-get download
and kept, unpacked, in a cache outside the source tree."""

import io
import os
import pathlib
import re
import subprocess
import tarfile
import tempfile


def default_cache():
    base = os.environ.get("XDG_CACHE_HOME") or pathlib.Path.home() / ".cache"
    return pathlib.Path(base) / "guessing-game" / "kernels"


def image_package(metapackage):
    """The versioned package that a metapackage such as linux-image-arm64:arm64
    stands for, as the package lists know it now."""
    result = subprocess.run(
        ["apt-cache", "depends", "--no-recommends", "--no-suggests", metapackage], capture_output=True, text=True
    )
    match = re.search(r"Depends: (linux-image-\S+)", result.stdout)
    if result.returncode != 0 or not match:
        raise RuntimeError(
            f"apt knows no {metapackage}: add the architecture (dpkg --add-architecture) and run apt-get update\n"
            + result.stderr
        )
    return match.group(1)


def kernel_image(metapackage, cache=None):
    """The path of the kernel image of the metapackage's kernel, fetching it if
    the cache lacks it, and the versioned package it came from. Once fetched,
    it is kept: apt takes seconds to read the package lists of every added
    architecture, which would cost more than the boot."""
    cache = pathlib.Path(cache) if cache else default_cache()
    name, _, architecture = metapackage.partition(":")
    image = cache / f"{name}_{architecture}.vmlinux"
    origin = image.with_suffix(".package")
    if image.exists() and origin.exists():
        return image, origin.read_text().strip()
    package = image_package(metapackage)
    cache.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache) as scratch:
        # apt-get download, as root, warns that its sandbox user cannot write here.
        subprocess.run(["apt-get", "download", "-q", package], cwd=scratch, check=True, stdout=subprocess.DEVNULL)
        (deb,) = pathlib.Path(scratch).glob("*.deb")
        contents = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True, capture_output=True).stdout
        fetched = pathlib.Path(scratch) / "image"
        with tarfile.open(fileobj=io.BytesIO(contents)) as archive:
            (member,) = [m for m in archive.getmembers() if re.fullmatch(r"\./boot/vmlinu[xz]-.*", m.name)]
            fetched.write_bytes(archive.extractfile(member).read())
        # Whole or not at all, for another test fetching the same kernel.
        os.replace(fetched, image)
        origin.write_text(deb.name + "\n")
    return image, deb.name
