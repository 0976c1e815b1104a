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

    def fetch(metapackage, scratch):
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


if __name__ == "__main__":
    unittest.main()
