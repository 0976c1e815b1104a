#!/usr/bin/env python3
"""Tests of debian_kernel.py that need no network but loopback: where it
finds a package's kernel image, which version it takes and downloads, and
that a failed fetch is tried once more."""

import http.server
import io
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import threading
import unittest
from unittest import mock

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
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

    def test_each_release_kept_apart(self):
        """Machines of two releases that share the cache, as the clean roots
        of CI share the machine's, each keep their own release's kernel."""
        def on(release):
            return mock.patch.object(debian_kernel.platform, "freedesktop_os_release",
                                     return_value={"VERSION_CODENAME": release})

        with tempfile.TemporaryDirectory() as cache, mock.patch.object(
            debian_kernel, "fetch", side_effect=fetch_after(0)
        ) as fetch:
            with on("bookworm"):
                bookworms, _ = debian_kernel.kernel_image("linux-image-arm64:arm64", cache)
            with on("trixie"):
                trixies, _ = debian_kernel.kernel_image("linux-image-arm64:arm64", cache)
                self.assertEqual(debian_kernel.kernel_image("linux-image-arm64:arm64", cache, "bookworm")[0],
                                 bookworms)
            self.assertNotEqual(bookworms, trixies)
            self.assertEqual(fetch.call_count, 2, "one release's kernel was taken for the other's")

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


NAMESAKES = {
    "bookworm": (
        "linux-image-6.1.0-59-arm64:arm64",
        ["linux-image-6.1.0-59-arm64", "linux-image-6.1.0-47-arm64", "linux-image-6.1.0-9-arm64"],
        # Debian 12's backport of 6.12, its metapackage, other flavours, and
        # the debugging symbols.
        ["linux-image-6.12.117+deb12-arm64", "linux-image-6.12-arm64", "linux-image-6.1.0-59-rt-arm64",
         "linux-image-6.1.0-59-cloud-arm64", "linux-image-6.1.0-59-arm64-dbg", "linux-image-arm64"],
    ),
    "trixie": (
        "linux-image-6.12.117+deb13-powerpc64le",
        ["linux-image-6.12.113+deb13-powerpc64le", "linux-image-6.12.9+deb13-powerpc64le"],
        ["linux-image-6.12.113+deb13-powerpc64le-64k", "linux-image-6.12.113+deb13-powerpc64le-unsigned",
         "linux-image-6.13.2+deb13-powerpc64le", "linux-binary-6.12.113+deb13-powerpc64le"],
    ),
    "unstable": (
        "linux-binary-7.2.13+deb14-loong64",
        ["linux-binary-7.2.9+deb14-loong64"],
        ["linux-image-7.2.9+deb14-loong64", "linux-binary-7.2.9+deb14-loong64-dbg"],
    ),
}  # fmt: skip


class Namesakes(unittest.TestCase):
    """The other versions of a versioned kernel: its kind, line and flavour."""

    def test_names(self):
        for case, (package, same, other) in NAMESAKES.items():
            pattern = debian_kernel.namesakes(package)
            for name in same:
                with self.subTest(case, name=name):
                    self.assertTrue(pattern.fullmatch(name))
            for name in other:
                with self.subTest(case, name=name):
                    self.assertFalse(pattern.fullmatch(name))

    def test_a_metapackage_is_refused(self):
        with self.assertRaises(RuntimeError):
            debian_kernel.namesakes("linux-image-arm64:arm64")


# What apt answers for the versions of trixie's ppc64el kernel: its
# namesakes among the names it searches, their versions, and their files.
APT_ANSWERS = {
    "search": "linux-image-6.12.113+deb13-powerpc64le - Linux 6.12\n"
    "linux-image-6.12.113+deb13-powerpc64le-64k - Linux 6.12\n"
    "linux-image-6.12.117+deb13-powerpc64le - Linux 6.12\n",
    "madison": " linux-image-6.12.113+deb13-powerpc64le | 6.12.113-1 | http://mirror.example/debian trixie/main\n"
    " linux-image-6.12.117+deb13-powerpc64le | 1:6.12.117-1 | http://mirror.example/debian trixie/main\n",
    "download": "'http://mirror.example/debian/pool/main/l/linux/linux-image-6.12.113%2bdeb13-powerpc64le_6.12.113-1"
    "_ppc64el.deb' linux-image-6.12.113+deb13-powerpc64le_6.12.113-1_ppc64el.deb 79947548 SHA256:cd\n"
    "'http://mirror.example/debian/pool/main/l/linux/linux-image-6.12.117%2bdeb13-powerpc64le_1%3a6.12.117-1"
    "_ppc64el.deb' linux-image-6.12.117+deb13-powerpc64le_1%3a6.12.117-1_ppc64el.deb 79664492 SHA256:b3\n",
}


class Downloads(unittest.TestCase):
    def test_every_version_of_the_namesakes(self):
        commands = []

        def run(command, **_):
            commands.append(command)
            return APT_ANSWERS[command[1]]

        with mock.patch.object(debian_kernel, "run", side_effect=run):
            found = debian_kernel.downloads("linux-image-6.12.117+deb13-powerpc64le", [])
        pool = "http://mirror.example/debian/pool/main/l/linux/"
        self.assertEqual(
            found,
            [
                ("linux-image-6.12.113+deb13-powerpc64le", "6.12.113-1",
                 pool + "linux-image-6.12.113%2bdeb13-powerpc64le_6.12.113-1_ppc64el.deb"),
                ("linux-image-6.12.117+deb13-powerpc64le", "1:6.12.117-1",
                 pool + "linux-image-6.12.117%2bdeb13-powerpc64le_1%3a6.12.117-1_ppc64el.deb"),
            ],
        )  # fmt: skip
        self.assertEqual(
            commands[1][2:], ["linux-image-6.12.113+deb13-powerpc64le", "linux-image-6.12.117+deb13-powerpc64le"]
        )
        self.assertEqual(
            commands[2][3:],
            [
                "linux-image-6.12.113+deb13-powerpc64le=6.12.113-1",
                "linux-image-6.12.117+deb13-powerpc64le=1:6.12.117-1",
            ],
        )


class FakeMirror(http.server.BaseHTTPRequestHandler):
    """Answers a HEAD request with the status its path names: /200/...,
    /404/..., /500/..."""

    def do_HEAD(self):
        self.send_response(int(self.path.split("/")[1]))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *_):
        pass


# The versions in the lists, in no order, by the status the fake mirror
# gives their files, and the version the fetcher takes.
SERVED = {
    "the_newest_served": ({"6.12.117-1": 200, "6.12.113-1": 200, "6.12.9-1": 200}, "6.12.117-1"),
    "the_newest_missing": ({"6.12.9-1": 200, "6.12.117-1": 404, "6.12.113-1": 200, "6.12.10-1": 200}, "6.12.113-1"),
    "by_debian_order": ({"6.1.170-3": 200, "6.1.170-3~deb12u1": 200, "6.1.99-1": 200, "1:5.10.1-1": 404}, "6.1.170-3"),
    "an_epoch_is_newer": ({"1:5.10.1-1": 200, "6.1.195-1": 200}, "1:5.10.1-1"),
    "only_the_oldest": ({"6.12.117-1": 404, "6.12.113-1": 404, "6.12.107-1": 200}, "6.12.107-1"),
}


class WithMirror(unittest.TestCase):
    """Tests with the fake mirror on loopback."""

    @classmethod
    def setUpClass(cls):
        cls.mirror = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FakeMirror)
        threading.Thread(target=cls.mirror.serve_forever, daemon=True).start()
        # A proxy of the machine's would not reach the fake mirror.
        environment = mock.patch.dict("os.environ", {"no_proxy": "127.0.0.1"})
        environment.start()
        cls.addClassCleanup(environment.stop)

    @classmethod
    def tearDownClass(cls):
        cls.mirror.shutdown()
        cls.mirror.server_close()

    def uri(self, status, name):
        return f"http://127.0.0.1:{self.mirror.server_address[1]}/{status}/{name}"


class NewestServed(WithMirror):
    def candidates(self, statuses):
        return [("linux-image-test", version, self.uri(status, f"{version}.deb"))
                for version, status in statuses.items()]  # fmt: skip

    def test_choice(self):
        for case, (statuses, newest) in SERVED.items():
            with self.subTest(case):
                self.assertEqual(debian_kernel.newest_served(self.candidates(statuses))[1], newest)

    def test_none_served(self):
        with self.assertRaisesRegex(RuntimeError, r"serves none.*\n.*/404/6\.12\.117-1\.deb\n.*/404/6\.12\.9-1\.deb"):
            debian_kernel.newest_served(self.candidates({"6.12.9-1": 404, "6.12.117-1": 404}))

    def test_a_failing_mirror_fails_the_fetch(self):
        with self.assertRaisesRegex(RuntimeError, "500"):
            debian_kernel.newest_served(self.candidates({"6.12.117-1": 500, "6.12.113-1": 200}))


def kernel_deb(directory, package, version, image):
    """A kernel package built by dpkg-deb, whose image holds its version."""
    tree = directory / f"tree-{version}"
    (tree / "DEBIAN").mkdir(parents=True)
    (tree / "DEBIAN" / "control").write_text(
        f"Package: {package}\nVersion: {version}\nArchitecture: arm64\nMaintainer: Test <test@example.org>\n"
        "Description: a kernel\n")
    (tree / image).parent.mkdir(parents=True)
    (tree / image).write_text(f"kernel {version}")
    deb = directory / f"{package}_{version.replace(':', '%3a')}_arm64.deb"
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", tree, deb], check=True, capture_output=True)
    return deb


class StandInApt:
    """apt-get and apt-cache as `run` calls them, over package lists that
    hold two versions of bookworm's arm64 kernel: apt's candidate, the newer,
    whose file the mirror lacks, and the older, which it serves."""

    PACKAGE = "linux-image-6.1.0-59-arm64"
    IMAGE = "boot/vmlinuz-6.1.0-59-arm64"

    def __init__(self, directory, uri):
        # By version, newest (apt's candidate) first: the mirror's status
        # for its file, and the file apt downloads.
        self.versions = {
            version: (status, kernel_deb(directory, self.PACKAGE, version, self.IMAGE))
            for version, status in (("6.1.196-1", 404), ("6.1.195-1", 200))
        }
        self.uri = uri
        self.downloaded = []

    def __call__(self, command, cwd=None):
        arguments = command[1:]
        # apt's own options, for its state under the scratch directory.
        while arguments[0] in ("-o", "-q"):
            arguments = arguments[2 if arguments[0] == "-o" else 1:]
        verb, *arguments = arguments
        if verb == "update":
            return ""
        if verb == "depends":
            (package,) = arguments[2:]
            return {"linux-image-arm64:arm64": f"linux-image-arm64\n  Depends: {self.PACKAGE}:arm64\n"}.get(
                package, f"{self.PACKAGE}\n  Depends: kmod\n")
        if verb == "search":
            return f"{self.PACKAGE} - Linux 6.1 for 64-bit ARMv8 machines (signed)\n"
        if verb == "madison":
            return "".join(f" {self.PACKAGE} | {version} | http://mirror.example/debian bookworm/main arm64 Packages\n"
                           for version in self.versions)  # fmt: skip
        if verb == "download" and arguments[0] == "--print-uris":
            lines = []
            for wanted in arguments[1:]:
                status, deb = self.versions[wanted.partition("=")[2]]
                lines.append(f"'{self.uri(status, deb.name)}' {deb.name} 1000 SHA256:00\n")
            return "".join(lines)
        if verb == "download":
            (wanted,) = arguments
            version = wanted.partition("=")[2] or next(iter(self.versions))
            deb = self.versions[version][1]
            self.downloaded.append(deb.name)
            (pathlib.Path(cwd) / deb.name).write_bytes(deb.read_bytes())
            return ""
        raise AssertionError(f"the stand-in apt has no answer to {command}")


class Fetch(WithMirror):
    """The version the mirror is seen to serve is the one downloaded, not
    apt's candidate, whose file it lacks."""

    def test_the_probed_version(self):
        with tempfile.TemporaryDirectory() as directory:
            directory = pathlib.Path(directory)
            (directory / "scratch").mkdir()
            apt = StandInApt(directory, self.uri)
            with mock.patch.object(debian_kernel, "run", side_effect=apt):
                image, package = debian_kernel.fetch("linux-image-arm64:arm64", directory / "scratch")
            self.assertEqual((image.read_text(), package),
                             ("kernel 6.1.195-1", "linux-image-6.1.0-59-arm64_6.1.195-1_arm64.deb"))  # fmt: skip
            self.assertEqual(apt.downloaded, [package])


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
