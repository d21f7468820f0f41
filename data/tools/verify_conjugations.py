#!/usr/bin/env python3
"""Compares the Portuguese verb forms the data yields with Debian's
brazilian-conjugate tables (an authoring aid, not part of the build: the
tables are GPL and are never copied into the data).

    python3 data/tools/verify_conjugations.py [--rules] [FILE]

Without --rules every verb of the Portuguese lexicon that the tables know is
compared (paradigm plus stored forms). With --rules every verb of the tables
whose model is regular is run through the paradigm alone, which shows what the
rewrite rules get wrong and so which verbs need stored forms.
"""
import os
import sys

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nvdata  # noqa: E402

DEFAULT = "/usr/lib/brazilian-conjugate/verbos-UTF-8"
TAGS = {"PI": "01", "EI": "02", "II": "03", "MI": "04", "FI": "05", "TI": "06",
        "PS": "07", "IS": "08", "FS": "09", "IA": "10", "IP": "12", "IN": "15"}


def read_tables(path):
    """verb -> {(tense, rule): form}."""
    out = {}
    model = suffix = None
    forms = {}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("paradigma:"):
                parts = line.split(":")
                model = parts[1]
                suffix = parts[2] if len(parts) > 2 and parts[2] else None
                forms = {}
                if model:
                    out[model] = forms
                continue
            if ":" in line:
                tag, rest = line.split(":", 1)
                vals = rest.split(":")
                if tag == "FN":
                    forms[("11", "00")] = vals[0]
                    forms[("14", "00")] = vals[1]
                    forms[("13", "00")] = vals[2]
                elif tag in ("IA", "IN"):
                    for p, v in zip(["02", "03", "04", "05", "06"], vals):
                        forms[(TAGS[tag], p)] = v
                elif tag in TAGS:
                    for p, v in zip(["01", "02", "03", "04", "05", "06"], vals):
                        forms[(TAGS[tag], p)] = v
                continue
            verb = line.split()[0]
            if model and suffix and verb.endswith(suffix) and model.endswith(suffix):
                sm, sv = model[:-len(suffix)], verb[:-len(suffix)]
                out.setdefault(verb, {k: (sv + v[len(sm):] if v.startswith(sm) else v)
                                      for k, v in forms.items()})
    return out


def compare(verb, frame, table):
    meta = frame.meta
    bad = []
    for (tense, rule), want in sorted(table.items()):
        if "-" in want or " " in want:
            continue
        i = meta.inflection(tense)
        j = meta.rule(i, rule)
        if i < 0 or j < 0:
            continue
        got = frame.form(verb, i, j)
        if got != want:
            bad.append(f"{tense}/{rule}: {got} (want {want})")
    return bad


def main(argv):
    rules_only = "--rules" in argv
    args = [a for a in argv if not a.startswith("--")]
    path = args[0] if args else DEFAULT
    if not os.path.exists(path):
        print(f"{path} not found (apt-get install brazilian-conjugate)", file=sys.stderr)
        return 2
    tables = read_tables(path)
    data = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    en, pt = nvdata.load(data)
    failures = 0
    if rules_only:
        meta = pt.paradigm.find("v")
        for verb in sorted(tables):
            fr = nvdata.Frame(meta, "rules")
            bad = compare(verb, fr, tables[verb])
            if bad:
                failures += 1
                print(f"{verb}: {len(bad)} differ: " + "; ".join(bad[:6]))
        print(f"{failures} of {len(tables)} verbs need stored forms")
        return 0
    for key in pt.order:
        e = pt.entries[key]
        if key not in tables:
            continue
        for fr in e.frames:
            if fr.meta.name in ("v", "x"):
                bad = compare(key, fr, tables[key])
                if bad:
                    failures += 1
                    print(f"{key} ({fr.meta.name}) {fr.where}: " + "; ".join(bad))
    print(f"{failures} verb frames differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
