"""docs/ARCHITECTURE.md stays true to the code.

Its index tables (driver functions, SCPI command rows, panel callbacks) are made from the sources
here; the test fails when a table in the document differs from what the sources give, when a rule
the document states no longer holds (each driver export, each callback defined in exactly one file),
when a layer's sources include a header of a layer the document does not let it call, when the
simulator's parts include each other in a ring, or when the document names a file or a name of code that is not there.

Usage: architecture_index_test.py SOURCE_DIR [--write]
  --write  rewrites the tables in the document from the sources (after adding a function, a
           command row or a callback), then checks as usual.
"""
import difflib
import os
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

DOCUMENT = "docs/ARCHITECTURE.md"

# How a driver function reaches the module, by the helpers at the bottom of each way. A function
# is classed by every way its own code, and the code of the driver functions and helpers it calls,
# reaches; the search does not look inside these helpers. A function that sends through the
# transport but never reaches its error check is "transport, unchecked".
SEND_WAYS = {
    "transport": [r"\bsendCommand\b"],
    "check": [r"\bcheckInstrumentError\b"],
    "formatted": [r"\bvisa::formattedWrite\b", r"\bvisa::formattedQuery\b"],
    "txCmdBuff": [r"\btxCmdBuff\b"],
    "registers": [r"\bvisa::out16\b", r"\bvisa::in16\b", r"\bvisa::moveOut16\b"],
}
BOTTOM_HELPERS = {"sendCommand", "checkInstrumentError", "txCmdBuff", "formattedWrite", "formattedQuery",
                  "out16", "in16", "moveOut16"}
# The folders whose headers each layer's sources may include: its own and those of the layers it may
# call (the table "Layers" of the document). Tests, fuzz targets, benchmarks and examples are free.
LAYER_INCLUDES = {
    "driver/": ["driver/", "visa/include/", "cmake/include/"],
    "visa/": ["visa/", "sim/include/", "vxi11/", "cmake/include/"],
    "sim/include/": ["sim/include/"],
    "sim/src/": ["sim/src/", "sim/include/", "cmake/include/"],
    "sim/server/": ["sim/server/", "sim/src/", "sim/include/", "vxi11/", "cmake/include/"],
    "vxi11/": ["vxi11/"],
    "sfp/": ["sfp/", "driver/include/", "visa/include/", "sim/include/kqsim/output_monitor.h",
             "cmake/include/"],
}
# Folders whose parts (a source file and the header of the same name) include each other one way only:
# no part includes, directly or through others, a header of a part that includes it.
ONE_WAY_FOLDERS = ["sim/"]
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "noexcept"}


def strip_comments_and_literals(text: str) -> str:
    """C++ text with comments removed and string and character literals emptied, so that braces and
    names inside them are not taken for code."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            if i < 0:
                break
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            out.append(" ")
            i = len(text) if end < 0 else end + 2
        elif c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def function_bodies(code: str) -> list:
    """(name, body) of every function defined in `code` outside another function: at namespace
    level, in an extern "C" block, or inside a class."""
    found = []
    start_of_declaration = 0
    i = 0
    while i < len(code):
        c = code[i]
        if c in ";}":
            start_of_declaration = i + 1
        elif c == "{":
            head = re.sub(r"\btemplate\s*<[^{};]*?>", " ", code[start_of_declaration:i])
            name = defined_name(head)
            if name is not None:
                end = matching_brace(code, i)
                found.append((name, code[i:end + 1]))
                i = end + 1
                start_of_declaration = i
                continue
            start_of_declaration = i + 1
        i += 1
    return found


def defined_name(head: str):
    """The name of the function whose definition `head` begins (the text before its "{"), or None
    when the brace opens a namespace, a class, an initialiser or anything else."""
    if re.search(r"\b(namespace|struct|class|union|enum)\b|\bextern\s*\"\"\s*$|=", head.split("(")[0]):
        return None
    trailing = re.search(r"\)[^(){}]*$", head)
    if not trailing:
        return None
    depth = 0
    for position in range(trailing.start(), -1, -1):
        depth += {")": 1, "(": -1}.get(head[position], 0)
        if depth == 0:
            before = head[:position].rstrip()
            if before.endswith("operator()"):
                return "operator()"
            name = re.search(r"(~?\w+)$", before)
            if name and name.group(1) not in NOT_FUNCTIONS:
                return name.group(1)
            return None
    return None


def matching_brace(code: str, opening: int) -> int:
    depth = 0
    for position in range(opening, len(code)):
        if code[position] == "{":
            depth += 1
        elif code[position] == "}":
            depth -= 1
            if depth == 0:
                return position
    raise ValueError("unbalanced braces")


def driver_index(source: pathlib.Path) -> tuple:
    """Rows (function, file, ways) for every export of kq7120.h, and the rule's failures."""
    exports = re.findall(r"KQ7120_API ViStatus (\w+)\(", (source / "driver/include/kq7120.h").read_text())
    bodies = {}
    defined_in = {}
    for path in sorted((source / "driver/src").glob("*.[ch]*")):
        for name, body in function_bodies(strip_comments_and_literals(path.read_text())):
            bodies.setdefault(name, []).append(body)
            defined_in.setdefault(name, set()).add(path.relative_to(source).as_posix())
    failures = []
    rows = []
    ways_of = {}

    def ways(name: str, visiting: frozenset) -> frozenset:
        if name in ways_of:
            return ways_of[name]
        reached = set()
        for body in bodies.get(name, []):
            for way, patterns in SEND_WAYS.items():
                if any(re.search(pattern, body) for pattern in patterns):
                    reached.add(way)
            for called in set(re.findall(r"\b\w+\b", body)) & bodies.keys():
                if called != name and called not in visiting and called not in BOTTOM_HELPERS:
                    reached |= ways(called, visiting | {name})
        result = frozenset(reached)
        if not visiting:
            ways_of[name] = result
        return result

    for name in exports:
        files = sorted(file for file in defined_in.get(name, set()) if file.endswith(".cpp"))
        if len(files) != 1:
            failures.append(f"{name} is defined in {len(files)} files of driver/src, not one: {files}")
            continue
        found = set(ways(name, frozenset()))
        if "transport" in found and "check" not in found:
            found.add("transport, unchecked")
            found.discard("transport")
        found.discard("check")
        order = ["transport", "transport, unchecked", "formatted", "txCmdBuff", "registers"]
        rows.append((name, files[0], ", ".join(sorted(found, key=order.index)) or "none"))
    return rows, failures


def scpi_index(source: pathlib.Path) -> tuple:
    """Rows (header, handler, file) of the module's command table and the engine's own commands."""
    rows = []
    failures = []
    for path in sorted((source / "sim/src/commands").glob("*_commands.cpp")):
        text = path.read_text()
        file = path.relative_to(source).as_posix()
        found = re.findall(r'\brow\(\s*"([^"]+)",\s*takes\([^)]*\),\s*(\w+)', text)
        if len(found) != len(re.findall(r'\brow\(\s*"', text)):
            failures.append(f"{file}: a row( ... ) that is not row(\"HEADER\", takes(...), handler)")
        defined = {name for name, _ in function_bodies(strip_comments_and_literals(text))}
        for header, handler in found:
            if handler not in defined:
                failures.append(f"{file}: the handler {handler} of {header} is not defined in the file")
            rows.append((header, handler, file))
    engine = source / "sim/src/scpi/interpreter.cpp"
    for header in re.findall(r'\{\s*"([^"]+)",\s*takes\(', engine.read_text()):
        rows.append((header, "(in the table)", engine.relative_to(source).as_posix()))
    headers = [row[0] for row in rows]
    failures += [f"the command {header} has more than one row" for header in sorted(set(headers))
                 if headers.count(header) > 1]
    return rows, failures


def callback_index(source: pathlib.Path) -> tuple:
    """Rows (callback, kind, file, forms) for every callback a form binds."""
    bound = {}
    for form in sorted((source / "sfp/ui").glob("*.ui")):
        root = ElementTree.parse(form).getroot()
        top = root.find("widget")
        for element in root.iter():
            for prop in element.findall("property"):
                if prop.get("name") != "callback":
                    continue
                name = prop.findtext("string", "").strip()
                kind = "menu" if element.tag == "action" else "panel" if element is top else "control"
                entry = bound.setdefault(name, {"kinds": set(), "forms": set()})
                entry["kinds"].add(kind)
                entry["forms"].add(form.name)
    definitions = {}
    for path in sorted((source / "sfp/panel").glob("*.cpp")):
        for name in re.findall(r"^(?:int|void) (\w+)\(", path.read_text(), re.MULTILINE):
            definitions.setdefault(name, []).append(path.relative_to(source).as_posix())
    rows = []
    failures = []
    for name in sorted(bound, key=str.lower):
        files = definitions.get(name, [])
        if len(files) != 1:
            failures.append(f"the callback {name} is defined in {len(files)} files of sfp/panel, not one")
            continue
        entry = bound[name]
        rows.append((name, "/".join(sorted(entry["kinds"])), files[0], ", ".join(sorted(entry["forms"]))))
    return rows, failures


def table(heading: tuple, rows: list, plain_columns: tuple = ()) -> str:
    """A Markdown table; cells are code except in `plain_columns` and where they are in parentheses."""
    def cell(column: int, text: str) -> str:
        return text if column in plain_columns or text.startswith("(") else f"`{text}`"

    lines = ["| " + " | ".join(heading) + " |", "|" + "---|" * len(heading)]
    lines += ["| " + " | ".join(cell(column, text) for column, text in enumerate(row)) + " |"
              for row in rows]
    return "\n".join(lines) + "\n"


def generated_tables(source: pathlib.Path) -> tuple:
    driver_rows, driver_failures = driver_index(source)
    scpi_rows, scpi_failures = scpi_index(source)
    callback_rows, callback_failures = callback_index(source)
    tables = {
        "driver-functions": table(("Function", "File", "Reaches the module by"), driver_rows,
                                  plain_columns=(2,)),
        "scpi-commands": table(("Command", "Handler", "File"), scpi_rows),
        "panel-callbacks": table(("Callback", "Bound to", "File", "Forms"), callback_rows,
                                 plain_columns=(1,)),
    }
    counts = {"driver-functions": len(driver_rows), "scpi-commands": len(scpi_rows),
              "panel-callbacks": len(callback_rows)}
    return tables, counts, driver_failures + scpi_failures + callback_failures


def marked_section(name: str) -> re.Pattern:
    return re.compile(rf"(<!-- index {name}: made by tests/docs/architecture_index_test.py --write -->\n)"
                      rf"(.*?)(<!-- end of index {name} -->)", re.DOTALL)


def source_files(source: pathlib.Path) -> list:
    """Every file of the checkout, build and install trees left out."""
    files = []
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [name for name in subfolders if not name.startswith((".", "build", "install"))]
        files += [pathlib.Path(folder) / name for name in names]
    return files


def layer_crossings(source: pathlib.Path) -> list:
    """Includes of a header that only another layer, one the including layer may not call, has."""
    files = [path.relative_to(source).as_posix() for path in source_files(source)]
    headers = [file for file in files if file.endswith(".h")]
    failures = []
    for file in files:
        layers = [folder for folder in LAYER_INCLUDES if file.startswith(folder)]
        layer = max(layers, key=len, default=None)
        if layer is None or not file.endswith((".cpp", ".h", ".c")):
            continue
        for included in re.findall(r'^#include "([^"]+)"', (source / file).read_text(), re.MULTILINE):
            candidates = [header for header in headers
                          if header == included or header.endswith("/" + included)]
            if candidates and not any(header.startswith(allowed) for header in candidates
                                      for allowed in LAYER_INCLUDES[layer]):
                failures.append(f"{file} includes {included} ({', '.join(candidates)}): {layer} may not")
    return failures


def shortest_ring(start: str, includes: dict):
    """The shortest chain of includes from `start` back to it, or None."""
    ways = {start: [start]}
    queue = [start]
    while queue:
        part = queue.pop(0)
        for reached in sorted(includes.get(part, ())):
            if reached == start:
                return ways[part] + [start]
            if reached not in ways:
                ways[reached] = ways[part] + [reached]
                queue.append(reached)
    return None


def include_rings(source: pathlib.Path) -> list:
    """Parts of a one-way folder that reach themselves again through the headers they include."""
    failures = []
    for folder in ONE_WAY_FOLDERS:
        files = [path for path in source_files(source) if path.suffix in {".cpp", ".h"}
                 and path.relative_to(source).as_posix().startswith(folder)]
        parts = {path.name: path.stem for path in files if path.suffix == ".h"}
        includes = {}
        for path in files:
            for included in re.findall(r'^#include "([^"]+)"', path.read_text(), re.MULTILINE):
                part = parts.get(pathlib.PurePosixPath(included).name)
                if part is not None and part != path.stem:
                    includes.setdefault(path.stem, set()).add(part)
        rings = set()
        for start in sorted(includes):
            ring = shortest_ring(start, includes)
            if ring and frozenset(ring) not in rings:
                rings.add(frozenset(ring))
                failures.append(f"{folder}: parts include each other in a ring, {' -> '.join(ring)}: "
                                f"one of the includes points back up")
    return failures


def named_things(document: str, source: pathlib.Path) -> list:
    """Files the document names in backticks that are not in the tree, and names of code (a function
    with "()", a class, a target, a control) that no source, form or build file holds."""
    failures = []
    code = "\n".join(path.read_text(errors="replace") for path in source_files(source)
                     if path.suffix in {".cpp", ".h", ".c", ".py", ".in", ".ui", ".txt", ".cmake", ".map"})
    for quoted in sorted(set(re.findall(r"`([^`\s]+)`", document))):
        path = quoted.split(":")[0]
        if re.fullmatch(r"[\w.-]+(/[\w.*<>-]+)+/?", path):
            # A placeholder such as <name> stands for any file of that form.
            pattern = re.sub(r"<\w+>", "*", path.rstrip("/"))
            if not any(True for _ in source.glob(pattern)):
                failures.append(f"{DOCUMENT} names {path}, which is not in the tree")
        name = re.fullmatch(r"(~?[A-Za-z_]\w*(?:::~?\w+)*)(\(\))?", quoted)
        called = r"\s*\(" if name and name.group(2) else ""
        if name and not re.search(rf"\b{re.escape(name.group(1))}\b{called}", code):
            failures.append(f"{DOCUMENT} names {quoted}, which no source, form or build file holds")
    return failures


def main() -> int:
    source = pathlib.Path(sys.argv[1])
    write = "--write" in sys.argv[2:]
    document_path = source / DOCUMENT
    document = document_path.read_text()
    tables, counts, failures = generated_tables(source)
    for name, text in tables.items():
        section = marked_section(name)
        found = section.search(document)
        if not found:
            failures.append(f"{DOCUMENT} has no index {name}")
            continue
        if write:
            document = section.sub(lambda match: match.group(1) + text + match.group(3), document)
        elif found.group(2) != text:
            difference = difflib.unified_diff(found.group(2).splitlines(), text.splitlines(), "document",
                                              "code", n=0, lineterm="")
            failures.append(f"the index {name} in {DOCUMENT} differs from the code (run "
                            f"tests/docs/architecture_index_test.py . --write and look at the change):\n"
                            + "\n".join(list(difference)[2:12]))
    if write:
        document_path.write_text(document)
    failures += named_things(document, source)
    failures += layer_crossings(source)
    failures += include_rings(source)
    if "docs/ARCHITECTURE.md" not in (source / "README.md").read_text():
        failures.append("README.md does not link docs/ARCHITECTURE.md")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"index true to the code: {counts['driver-functions']} driver functions, "
          f"{counts['scpi-commands']} command rows, {counts['panel-callbacks']} panel callbacks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
