#!/usr/bin/env python3
"""Writes the initializers of /init's Scripts from tests/data/endings.json,
its numbers filled in from the range of tests/data/dialogue.json: each
script's name, what it types for each secret from the lowest up, and the
end the game's output must show.

Usage: script_initializers.py OUTPUT
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import dialogue_copy


def c_string(text):
    """`text` as a C string literal, its bytes past printable ASCII in octal."""
    escaped = "".join(
        {"\\": "\\\\", '"': '\\"', "\n": "\\n"}.get(c, c) if " " <= c <= "~" or c == "\n" else f"\\{ord(c):03o}"
        for c in text
    )
    return f'"{escaped}"'


def main():
    try:
        scripts = dialogue_copy.scripts()
    except ValueError as error:
        sys.exit(str(error))
    lines = [f"// Made from {dialogue_copy.ENDINGS_FILE.name} by tests/kernel/script_initializers.py."]
    for script in scripts:
        inputs = ", ".join(map(c_string, script.inputs))
        lines.append(f"Script{{{c_string(script.name)}, {{{inputs}}}, {c_string(script.end)}}},")
    # Written only when it changes, as configure runs this each time.
    output, text = pathlib.Path(sys.argv[1]), "\n".join(lines) + "\n"
    if not output.is_file() or output.read_text() != text:
        output.write_text(text)


if __name__ == "__main__":
    main()
