"""The README shows the ARB and FIFO examples as they are: a line naming an example file, then an
indented block, must hold that file's text. The examples themselves run in the example tests."""
import pathlib
import re
import sys

SHOWN = {"examples/arb_output.c", "examples/fifo_output.c", "examples/python/arb_output.py",
         "examples/python/fifo_output.py"}


def shown_files(readme: str) -> dict:
    blocks = re.findall(r"^`(examples/[^`]+)`:\n\n((?:(?:    .*)?\n)+)", readme, re.MULTILINE)
    return {path: "".join(line[4:] + "\n" for line in block.rstrip("\n").split("\n")) for path, block in blocks}


def main() -> int:
    source = pathlib.Path(sys.argv[1])
    shown = shown_files((source / "README.md").read_text())
    failures = [f"the README does not show {path}" for path in sorted(SHOWN - shown.keys())]
    failures += [f"the README's {path} differs from the file" for path, text in sorted(shown.items())
                 if text != (source / path).read_text()]
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{len(shown)} examples shown as they are")
    return 0


if __name__ == "__main__":
    sys.exit(main())
