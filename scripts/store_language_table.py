#!/usr/bin/env python3
"""Rewrites language tables in their stored form and checks them against ENGLISH.

    scripts/store_language_table.py i18n/tables/GERMAN [more tables...]
    scripts/store_language_table.py --check i18n/tables/GERMAN ...

A table may be edited in any editor (with or without the byte-order mark, any
line ends, blanks around "="); this writes it back as the program stores it:
UTF-8 with BOM, CR LF, the four sections in order with one empty line between
them and an empty line at the end, the keys spelled and ordered as in ENGLISH.
Comments are dropped. With --check nothing is written and the exit status
tells whether every file is already in stored form. Problems a translator must
fix (missing or extra keys, a line break marker where none is applied, start
phrases that differ, a right-to-left value ending in neutral punctuation
without a right-to-left mark) stop the run with a message.
"""
import pathlib
import sys
import unicodedata

BOM = b"\xef\xbb\xbf"
SECTIONS = ["main", "captions", "hints", "strings"]
START_PHRASE = "Doro za Davuredu"
LINE_BREAK = "#13#"
LINE_BREAK_CAPTIONS = {"label9", "chkshutdown"}
RLM = "\u200f"


def parse(path):
    raw = path.read_bytes()
    if raw.startswith(BOM):
        raw = raw[len(BOM):]
    text = raw.decode("utf-8")  # strict: a table that is not UTF-8 is refused
    sections = {}
    current = None
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip(" \t")
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1].strip().lower()
            if current not in SECTIONS:
                sys.exit(f"{path}:{number}: unknown section [{current}]")
            sections.setdefault(current, [])
            continue
        if current is None:
            sys.exit(f"{path}:{number}: line before the first section")
        if "=" not in line:
            sys.exit(f"{path}:{number}: line without '=': {line}")
        key, value = line.split("=", 1)
        sections[current].append((key.rstrip(" \t"), value.lstrip(" \t")))
    return sections


def stored_bytes(sections):
    blocks = []
    for name in SECTIONS:
        lines = [f"[{name}]"] + [f"{key}={value}" for key, value in sections.get(name, [])]
        blocks.append("\r\n".join(lines) + "\r\n")
    return BOM + "\r\n".join(blocks).encode("utf-8") + b"\r\n"


def ends_in_neutral(value):
    last = value.rstrip(RLM)[-1:] if value else ""
    return bool(last) and unicodedata.bidirectional(last) in ("ON", "CS", "ES", "ET", "WS")


def check(path, sections, english):
    problems = []
    for name in SECTIONS:
        if name not in sections:
            problems.append(f"section [{name}] is missing")
    if english is not None:
        for name in SECTIONS:
            want = [key for key, _ in english.get(name, [])]
            have = [key for key, _ in sections.get(name, [])]
            if [k.lower() for k in have] != [k.lower() for k in want]:
                missing = [k for k in want if k.lower() not in {h.lower() for h in have}]
                extra = [h for h in have if h.lower() not in {k.lower() for k in want}]
                problems.append(f"[{name}] keys differ from ENGLISH (missing {missing}, extra {extra}, "
                                f"or out of order)")
            else:  # spell keys exactly as ENGLISH does
                sections[name] = [(w, v) for w, (_, v) in zip(want, sections[name])]
    values = {name: dict((k.lower(), v) for k, v in sections.get(name, [])) for name in SECTIONS}
    for name in ("captions", "strings"):
        for key, value in sections.get(name, []):
            if LINE_BREAK in value and not (name == "captions" and key.lower() in LINE_BREAK_CAPTIONS):
                problems.append(f"[{name}] {key}: '{LINE_BREAK}' is only applied in hints, Label9 and chkShutdown")
    if english is not None and path.name != "ENGLISH":
        button = values["captions"].get("btnrecover")
        phrase = values["strings"].get(START_PHRASE.lower())
        if button != phrase:
            problems.append(f"start phrase differs: [captions] btnRecover={button!r}, [strings] {phrase!r}")
    if values["main"].get("orientation", "").upper() == "RTL":
        for name in ("captions", "hints", "strings"):
            for key, value in sections.get(name, []):
                if ends_in_neutral(value) and not value.endswith(RLM):
                    problems.append(f"[{name}] {key}: ends in neutral punctuation without U+200F")
    return problems


def main(argv):
    only_check = "--check" in argv
    paths = [pathlib.Path(a) for a in argv if a != "--check"]
    if not paths:
        sys.exit(__doc__)
    failed = False
    for path in paths:
        english_path = path.with_name("ENGLISH")
        english = parse(english_path) if english_path.exists() and path.name != "ENGLISH" else None
        sections = parse(path)
        problems = check(path, sections, english)
        for problem in problems:
            print(f"{path}: {problem}", file=sys.stderr)
        data = stored_bytes(sections)
        if problems:
            failed = True
        elif only_check:
            if path.read_bytes() != data:
                print(f"{path}: not in stored form (run without --check to rewrite it)", file=sys.stderr)
                failed = True
        else:
            path.write_bytes(data)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
