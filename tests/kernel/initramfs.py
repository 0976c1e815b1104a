"""An initramfs, the cpio archive in the kernel's "newc" format, holding
given programs and, for those that are dynamic, their loader, from the
cross toolchain's root, and their shared libraries, as the cross compiler
finds them."""

import pathlib
import re
import stat
import subprocess

DIRECTORY = stat.S_IFDIR | 0o755
PROGRAM = stat.S_IFREG | 0o755
CHARACTER_DEVICE = stat.S_IFCHR | 0o600
# The console the kernel opens as /init's standard input and output.
CONSOLE = ("dev/console", 5, 1)


def entry(number, name, mode, data=b"", rdev=(0, 0)):
    """One member: a header of thirteen hexadecimal fields, the name and the
    data, each padded to four bytes."""
    name_bytes = name.encode() + b"\0"
    fields = (number, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(name_bytes), 0)
    header = b"070701" + b"".join(b"%08x" % field for field in fields)
    pad = lambda size: b"\0" * (-size % 4)
    return header + name_bytes + pad(len(header) + len(name_bytes)) + data + pad(len(data))


def readelf(*args):
    return subprocess.run(["readelf", "-W", *args], capture_output=True, text=True, check=True).stdout


def needs(program):
    """The loader a program asks for, if any, and the libraries it names."""
    interpreter = re.search(r"Requesting program interpreter: (\S+)\]", readelf("-l", program))
    libraries = re.findall(r"\(NEEDED\)\s+Shared library: \[(\S+)\]", readelf("-d", program))
    return (interpreter.group(1) if interpreter else None), libraries


def found_by(compiler, name):
    path = subprocess.run([compiler, f"-print-file-name={name}"], capture_output=True, text=True, check=True)
    found = pathlib.Path(path.stdout.strip())
    if not found.is_absolute():
        raise RuntimeError(f"{compiler} cannot find {name}")
    return found.resolve()


def runtime_of(programs, compiler, root):
    """Where each dynamic program's loader and libraries go in the archive,
    with the files they come from: the loader where the programs ask for it,
    the libraries in /lib, where every loader looks."""
    files = {}
    loaders = set()
    pending = list(programs)
    while pending:
        interpreter, libraries = needs(pending.pop())
        if interpreter and interpreter.lstrip("/") not in files:
            loader = pathlib.Path(root, interpreter.lstrip("/")).resolve()
            if not loader.is_file():
                raise RuntimeError(f"no {interpreter} under {root}")
            files[interpreter.lstrip("/")] = loader
            loaders.add(pathlib.PurePath(interpreter).name)
        for library in libraries:
            # The C library names the loader, which is loaded already.
            if library not in loaders and f"lib/{library}" not in files:
                files[f"lib/{library}"] = found_by(compiler, library)
                pending.append(files[f"lib/{library}"])
    return files


def write(archive, programs, compiler, root, directories=("proc", "dev", "tmp")):
    """Writes the archive: `programs` maps a path in it to a file, and the
    runtime the dynamic ones need comes with them."""
    files = {**programs, **runtime_of(programs.values(), compiler, root)}
    parents = {str(parent) for path in files for parent in pathlib.PurePath(path).parents if str(parent) != "."}
    members = [(name, DIRECTORY, b"", (0, 0)) for name in sorted(parents | set(directories))]
    members.append((CONSOLE[0], CHARACTER_DEVICE, b"", CONSOLE[1:]))
    members += [(name, PROGRAM, pathlib.Path(source).read_bytes(), (0, 0)) for name, source in sorted(files.items())]
    with open(archive, "wb") as output:
        for number, (name, mode, data, rdev) in enumerate(members, start=1):
            output.write(entry(number, name, mode, data, rdev))
        output.write(entry(0, "TRAILER!!!", 0))
