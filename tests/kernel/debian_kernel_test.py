#!/usr/bin/env python3
"""Tests of debian_kernel.py that need no network: where it finds a
package's kernel image, and that a failed fetch is tried once more."""

import io
import pathlib
import tarfile
import tempfile
import unittest
from unittest import mock

import debian_kernel


def archive(*names):
    """A package's file archive holding empty files of these names."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w") as writing:
        for name in names:
            writing.addfile(tarfile.TarInfo(name), io.BytesIO())
    data.seek(0)
    return tarfile.open(fileobj=data)


IMAGES = {
    "boot": (["./boot/System.map-6.1.0-59-arm64", "./boot/vmlinuz-6.1.0-59-arm64"], "./boot/vmlinuz-6.1.0-59-arm64"),
    "boot_before_modules": (
        ["./usr/lib/modules/6.1.0-59-s390x/vmlinuz", "./boot/vmlinuz-6.1.0-59-s390x"],
        "./boot/vmlinuz-6.1.0-59-s390x",
    ),
    "modules_vmlinuz": (
        ["./usr/lib/modules/7.2.13+deb14-loong64/kernel/fs/a.ko", "./usr/lib/modules/7.2.13+deb14-loong64/vmlinuz"],
        "./usr/lib/modules/7.2.13+deb14-loong64/vmlinuz",
    ),
    "modules_vmlinux": (["./usr/lib/modules/7.2.13/vmlinux"], "./usr/lib/modules/7.2.13/vmlinux"),
}


class ImageMember(unittest.TestCase):
    def test_found(self):
        for case, (names, image) in IMAGES.items():
            with self.subTest(case):
                self.assertEqual(debian_kernel.image_member(archive(*names)), image)

    def test_none(self):
        with self.assertRaises(RuntimeError):
            debian_kernel.image_member(archive("./usr/share/doc/linux-image/changelog.gz", "./boot/config-6.1"))


PACKAGE = "linux-image-6.1.0-59-arm64_6.1.195-1_arm64.deb"


def fetch_after(failures):
    """A fetch that fails `failures` times, then writes an image into its
    scratch directory."""
    attempts = []

    def fetch(metapackage, scratch, release=None):
        attempts.append(metapackage)
        if len(attempts) <= failures:
            raise RuntimeError("apt-get update failed")
        (scratch / "image").write_bytes(b"kernel")
        return scratch / "image", PACKAGE

    return fetch


class KernelImage(unittest.TestCase):
    def test_a_failed_fetch_is_tried_again_and_kept(self):
        with tempfile.TemporaryDirectory() as cache, mock.patch.object(
            debian_kernel, "fetch", side_effect=fetch_after(1)
        ) as fetch:
            image, package = debian_kernel.kernel_image("linux-image-arm64:arm64", cache)
            self.assertEqual((image.read_bytes(), package, fetch.call_count), (b"kernel", PACKAGE, 2))
            self.assertEqual(debian_kernel.kernel_image("linux-image-arm64:arm64", cache), (image, PACKAGE))
            self.assertEqual(fetch.call_count, 2, "a kept kernel is not fetched again")

    def test_failing_again_fails(self):
        with tempfile.TemporaryDirectory() as cache, mock.patch.object(
            debian_kernel, "fetch", side_effect=fetch_after(2)
        ) as fetch:
            with self.assertRaises(RuntimeError):
                debian_kernel.kernel_image("linux-image-arm64:arm64", cache)
            self.assertEqual(fetch.call_count, 2)
            self.assertEqual(list(pathlib.Path(cache).iterdir()), [], "nothing is kept of a failed fetch")


# What apt-cache depends answers for each package, as bookworm's and
# unstable's kernels have them.
DEPENDS = {
    "linux-image-arm64:arm64": "linux-image-arm64:arm64\n  Depends: linux-image-6.1.0-59-arm64:arm64\n",
    "linux-image-6.1.0-59-arm64:arm64": "linux-image-6.1.0-59-arm64\n  PreDepends: linux-base\n"
    "  Depends: kmod\n |Depends: initramfs-tools\n",
    "linux-image-loong64:loong64": "linux-image-loong64\n  Depends: linux-base-loong64:loong64\n"
    "  Depends: linux-image-7.2.13+deb14-loong64:loong64\n",
    "linux-image-7.2.13+deb14-loong64:loong64": "linux-image-7.2.13+deb14-loong64\n  PreDepends: linux-base\n"
    "  Depends: linux-base-7.2.13+deb14-loong64\n  Depends: linux-binary-7.2.13+deb14-loong64\n"
    "  Depends: linux-modules-7.2.13+deb14-loong64\n",
    "linux-image-none:armhf": "linux-image-none\n  Depends: linux-base\n",
}


class ImagePackage(unittest.TestCase):
    def image_package(self, metapackage):
        with mock.patch.object(debian_kernel, "run", side_effect=lambda command, **_: DEPENDS[command[-1]]):
            return debian_kernel.image_package(metapackage, [])

    def test_the_versioned_image(self):
        self.assertEqual(self.image_package("linux-image-arm64:arm64"), "linux-image-6.1.0-59-arm64:arm64")

    def test_the_binary_the_versioned_image_depends_on(self):
        self.assertEqual(self.image_package("linux-image-loong64:loong64"), "linux-binary-7.2.13+deb14-loong64")

    def test_no_kernel(self):
        with self.assertRaises(RuntimeError):
            self.image_package("linux-image-none:armhf")


MACHINE_SOURCES = """Types: deb
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
"""


class ReleaseSources(unittest.TestCase):
    """A kernel of another release comes from the machine's mirror, with its
    keys; only unstable's Release file may be past its date."""

    def sources(self, release):
        with tempfile.TemporaryDirectory() as directory:
            machine = pathlib.Path(directory) / "debian.sources"
            machine.write_text(MACHINE_SOURCES)
            with mock.patch.object(debian_kernel, "SOURCES", machine):
                return debian_kernel.release_sources(release, pathlib.Path(directory)).read_text()

    def test_unstable(self):
        self.assertEqual(
            self.sources("sid"),
            "Types: deb\nURIs: http://mirror.example/debian\nSuites: sid\nComponents: main\n"
            "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\nCheck-Valid-Until: no\n",
        )

    def test_a_release_is_held_to_its_date(self):
        self.assertNotIn("Check-Valid-Until", self.sources("trixie"))
        self.assertIn("Suites: trixie\n", self.sources("trixie"))


if __name__ == "__main__":
    unittest.main()
