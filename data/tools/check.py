#!/usr/bin/env python3
"""Checks the language data sources against what the language modules, the
transfer rules and the engine read from them.

    python3 data/tools/check.py [DATA_DIR]      # default: the data/ folder of this tree

Prints one line per fault and exits 1 when there is any, 0 when the data is
sound. DATA_DIR must hold en/09.frm.txt, pt/16.frm.txt, en/*.lex, pt/*.lex and
enpt/*.pairs (see data/README.md).
"""
import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import nvdata  # noqa: E402

PERSONS = ["01", "02", "03", "04", "05", "06"]
GN = ["01", "02", "03", "04"]

# What the modules read from each paradigm: meta frame -> (attributes with the
# values that must exist, inflections with the rules that must exist).
EN_NEEDS = {
    "$": ({}, {}), "u": ({}, {}), "c": ({}, {}), "at": ({}, {}), "p": ({}, {}),
    "n": ({"g": ["m", "f", "n"], "n": ["s", "p"],
           "t": ["02", "03", "04", "05", "06", "08", "09", "10", "11", "12", "pe"], "d": ["o", "a"],
           "h": ["o", "p"]},
          {"f": GN}),
    "v": ({"m": ["p", "pt", "pp", "g"], "pe": PERSONS, "t": ["i"]},
          {"p": PERSONS, "pt": PERSONS, "pp": PERSONS, "g": PERSONS, "i": ["02"]}),
    "x": ({"m": ["p", "pt", "pp", "g"], "pe": PERSONS},
          {"p": PERSONS, "pt": PERSONS, "pp": PERSONS, "g": PERSONS, "i": ["02"]}),
    "pn": ({"t": ["p", "ps", "d", "i", "q", "r"], "n": ["y"], "pe": PERSONS},
           {"01": ["01", "02", "03"]}),
    "a": ({"nc": ["y"], "st": ["y", "p"], "e": ["y"]}, {"f": [">av"]}),
    "av": ({"t": ["01", "02"]}, {}),
}
PT_TENSE_RULES = {t: PERSONS for t in ["01", "02", "03", "04", "05", "06", "07", "08", "09",
                                       "10", "12", "15"]}
PT_TENSE_RULES.update({"11": ["00"], "13": ["00", "01", "02", "04"], "14": ["00"]})
PT_VERB_ATTRS = {"m": [f"{i:02d}" for i in range(1, 16)], "01": PERSONS, "r": ["y"],
                 "s": ["01"], "t": ["i"], "p": ["de", "em", "a"]}
PT_NEEDS = {
    "$": ({}, {}), "u": ({}, {}), "c": ({}, {}), "p": ({}, {}), "av": ({}, {}),
    "n": ({"g": ["m", "f"], "n": ["s", "p"], "t": ["03", "06", "08"], "a": ["n"]}, {"f": GN}),
    "a": ({"g": ["m", "f"], "n": ["s", "p"], "p": ["a"]}, {"f": GN + [">av"]}),
    "at": ({"g": ["m", "f"], "n": ["s", "p"]}, {"f": GN}),
    "pn": ({"t": ["p", "ps", "d", "i", "q", "r"], "01": PERSONS}, {"01": GN, "02": GN}),
    "v": (PT_VERB_ATTRS, PT_TENSE_RULES),
    "x": (PT_VERB_ATTRS, PT_TENSE_RULES),
}
# Rules that the engine uses as they stand: numbers, clock times and feminine
# lemmas pass through them, so they must change nothing.
EN_IDENTITY = {"n": [("f", "01")]}
PT_IDENTITY = {"n": [("f", "01"), ("f", "03")], "a": [("f", "01")], "at": [("f", "01")],
               "v": [("11", "00")], "x": [("11", "00")]}

# Names from the illustrative examples of the format descriptions; the modules
# read none of them, so shipping them would leave every feature empty.
ILLUSTRATIVE = {"gen", "num", "sg", "pl", "masculine", "feminine", "singular", "plural"}

# English keys the grammar actions and transfer rules test, with the frames
# they must have.
EN_LITERALS = [
    ("be", ["x", "v"]), ("have", ["x", "v"]), ("do", ["x", "v"]), ("will", ["x", "n"]),
    ("shall", ["x"]), ("would", ["x"]), ("can", ["x"]), ("going to", ["x"]),
    ("get", ["v"]), ("go", ["v"]), ("need", ["v"]), ("want", ["v"]), ("decide", ["v"]),
    ("think", ["v"]), ("know how", ["v"]), ("there be", ["v"]), ("see", ["v"]),
    ("what", ["pn"]), ("who", ["pn"]), ("which", ["pn"]), ("whose", ["pn"]), ("that", ["pn"]),
    ("this", ["pn"]), ("it", ["pn"]), ("you", ["pn"]), ("one", ["pn"]),
    ("all", ["a"]), ("no", ["a"]), ("called", ["a"]),
    ("not", ["av"]), ("just", ["av"]), ("already", ["av"]), ("always", ["av"]), ("yet", ["av"]),
    ("ever", ["av"]), ("never", ["av"]), ("when", ["av"]), ("how", ["av"]), ("so", ["av"]),
    ("why", ["av"]), ("then", ["av"]), ("but", ["av"]), ("where", ["av"]), ("there", ["av"]),
    ("here", ["av"]), ("am", ["av"]), ("pm", ["av"]), ("please", ["av"]), ("o'clock", ["av"]),
    ("to", ["p"]), ("until", ["p"]), ("from", ["p"]), ("at", ["p"]), ("on", ["p"]),
    ("for", ["p"]), ("of", ["p"]), ("and", ["c"]), ("or", ["c"]), ("if", ["c"]),
    ("one", ["a"]),
]
# Forms that must be stored (irregular) on English entries: key -> [(frame, infl, rule, form)].
EN_FORMS = [
    ("be", "x", "p", "01", "am"), ("be", "x", "p", "03", "is"), ("be", "x", "p", "06", "are"),
    ("be", "x", "pt", "01", "was"), ("be", "x", "pt", "06", "were"), ("be", "x", "pp", "03", "been"),
    ("be", "x", "g", "03", "being"), ("have", "x", "p", "03", "has"), ("have", "x", "pt", "03", "had"),
    ("do", "x", "pt", "03", "did"), ("can", "x", "pt", "03", "could"), ("can", "x", "p", "01", "ca"),
    ("go", "v", "pt", "03", "went"), ("go", "v", "pp", "03", "gone"),
]
# Portuguese words the transfer templates write: key -> frames it must have,
# and the frame it must have first when the template makes it without a
# source word.
PT_LITERALS = [
    ("o", ["at", "pn"], "at"), ("de", ["p"], "p"), ("a", ["p", "pn"], "p"),
    ("para", ["p"], "p"), ("por", ["p"], None), ("que", ["c", "pn", "p"], "c"),
    ("não", ["av"], "av"), ("realmente", ["av"], "av"), ("haver", ["v"], "v"),
    ("estar", ["x", "v"], None), ("ter", ["x", "v"], None), ("ser", ["x", "v"], None),
    ("ir", ["x", "v"], None), ("vir", ["x", "v"], None), ("poder", ["x", "v"], None),
    ("saber", ["v"], None), ("chegar", ["v"], None), ("adquirir", ["v"], None),
    ("achar que", ["v"], None), ("qual", ["pn"], None), ("cujo", ["pn"], None),
    ("aquele", ["pn"], None), ("isto", ["pn"], None), ("aquilo", ["pn"], None),
    ("lhe", ["pn"], None), ("onde", ["av"], None), ("lá", ["av"], None),
    ("há pouco", ["av"], None), ("já", ["av"], None), ("por favor", ["av"], None),
    ("horas", ["av"], None), ("e", ["c"], None),
]
PT_FORMS = [("haver", "v", "01", "03", "há")]
PT_PERSONAL_ATTRS = [("cujo", "pn", "t", "ps"), ("aquele", "pn", "t", "d")]

END_MARKS = [".", "?", "!"]
NOT_END_MARKS = [",", ";", ":", "(", ")", '"', "'", "-"]


class Report:
    def __init__(self):
        self.faults = []

    def __call__(self, where, message):
        self.faults.append(f"{where}: {message}")


def check_needs(par, needs, identity, name, report):
    for mname, (attrs, infls) in needs.items():
        mf = par.find(mname)
        if mf is None:
            report(name, f"meta frame {mname!r} missing")
            continue
        for a, values in attrs.items():
            ai = mf.attribute(a)
            if ai < 0:
                report(name, f"{mname}: attribute {a!r} missing")
                continue
            for v in values:
                if mf.value(ai, v) < 0:
                    report(name, f"{mname}: value {a}={v} missing")
        for i, rules in infls.items():
            ii = mf.inflection(i)
            if ii < 0:
                report(name, f"{mname}: inflection {i!r} missing")
                continue
            for r in rules:
                if mf.rule(ii, r) < 0:
                    report(name, f"{mname}: rule {i}/{r} missing")
    for mname, pairs in identity.items():
        mf = par.find(mname)
        if mf is None:
            continue
        for i, r in pairs:
            ii = mf.inflection(i)
            ri = mf.rule(ii, r)
            if ri >= 0 and mf.inflections[ii][2][ri].rewrites:
                report(name, f"{mname}: rule {i}/{r} must change nothing")
    for mf in par.frames:
        if len(mf.name) > 2:
            report(name, f"meta-frame name {mf.name!r} is longer than two characters")
        names = [a[0] for a in mf.attributes] + [v[0] for a in mf.attributes for v in a[3]]
        names += [inf[0] for inf in mf.inflections] + [r.name for inf in mf.inflections for r in inf[2]]
        for n in names:
            if n in ILLUSTRATIVE:
                report(name, f"{mf.name}: illustrative code {n!r}")
        for a in mf.attributes:
            if a[2] or any(v[2] for v in a[3]):
                report(name, f"{mf.name}: default mark on {a[0]!r}: every frame would carry it")


def check_cross(src, dst, sname, dname, report):
    for key in src.order:
        e = src.entries[key]
        for f in e.frames:
            for t in f.translations:
                other = dst.entries.get(t)
                if other is None:
                    report(f.where, f"{key!r} ({f.meta.name}): translation {t!r} is no {dname} key")
                elif not other.frames_named(f.meta.name):
                    report(f.where, f"{key!r} ({f.meta.name}): {dname} entry {t!r} has no "
                                    f"{f.meta.name!r} frame")


def check_entries(lex, lang, report):
    par = lex.paradigm
    for key in lex.order:
        e = lex.entries[key]
        if not e.frames:
            report(e.where, f"{key!r} has no frame")
        # Hyphenated words ("segunda-feira") keep their parts as they stand.
        parts = e.key.split(" ") if " " in e.key else []
        # Open-class phrases inflect through a marked part ("*take place");
        # auxiliary phrases such as "going to" are read as they stand.
        # Adjective phrases ("com medo") stay as they are.
        inflecting = [f for f in e.frames if f.meta.name in ("n", "v")]
        # Names and nouns of fixed number are never inflected.
        inflecting = [f for f in inflecting
                      if "n" not in f.attrs and f.attrs.get("t") not in ("02", "03", "11", "pe")]
        if parts and inflecting and not any(p.startswith("*") for p in parts):
            report(e.where, f"phrase {key!r} has inflecting frames but no '*' part")
        # A marked part without an entry of the class still inflects by the
        # rewrites, but its irregular forms would be lost: the head must be one.
        marked = [p[1:] for p in parts if p.startswith("*")]
        if marked and inflecting and not any(
                lex.entries.get(m) is not None and lex.entries[m].frames_named(f.meta.name)
                for m in marked for f in inflecting):
            report(e.where, f"phrase {key!r}: no marked part is an entry of its class")
        for f in e.frames:
            if lang == "pt" and f.meta.name == "n" and "g" not in f.attrs:
                report(f.where, f"{key!r}: Portuguese noun without gender")
            if f.meta.name in ("v", "x") and lang == "pt":
                check_pt_verb(key, e, f, report)
            for i, r, form in f.forms:
                ii = f.meta.inflection(i)
                ri = f.meta.rule(ii, r)
                # A compound's parts inflect on their own; its stored forms stand.
                compound = parts or "-" in key[1:]
                regular = f.make_form(key, ii, ri) if not compound else None
                if regular is not None and regular == form:
                    report(f.where, f"{key!r}: stored form {i}/{r} {form!r} is the regular one")
            if not f.translations and f.meta.name not in ("$", "u"):
                report(f.where, f"{key!r} ({f.meta.name}) has no translation")


def check_pt_verb(key, e, f, report):
    """Every tense the transfer can ask for must come out as a form of its own."""
    base = key.split(" ")[0].lstrip("*") if " " in e.key else key
    meta = f.meta
    for i, j, iname, rule in meta.pairs():
        if f.stored(iname, rule.name) is not None or not rule.rewrites:
            continue
        if not any(base.endswith(p) for p, _ in rule.rewrites):
            if " " in e.key:
                continue  # a phrase inflects through its marked part
            report(f.where, f"verb {key!r}: no form for {iname}/{rule.name}")
            return


def check_pair_order(en, report):
    """The engine translates an English word with the first translation of its
    class; a later line adds one it never picks by itself. Such a line must say
    that it means to (the "+" mark), so that no sense is lost unnoticed."""
    for line in en.pair_lines:
        what = f"{line.key!r} ({line.cls}) {line.translation!r}"
        if line.repeats is not None:
            report(line.where, f"{what} repeats {line.repeats}: remove the line "
                               f"(an attribute it adds belongs on that one)")
        elif line.first is None and line.further:
            report(line.where, f"{what} is marked '+{line.cls}' but is the first translation "
                               f"of its word and class: drop the '+'")
        elif line.first is not None and not line.further:
            first, where = line.first
            report(line.where, f"{what} is shadowed by {first!r} of {where}, the one the engine "
                               f"uses: mark the line '+{line.cls}' if it is a further sense kept on "
                               f"purpose; else remove it, or put the right sense first")


def check_literals(en, pt, report):
    for key, frames in EN_LITERALS:
        e = en.entries.get(key)
        if e is None:
            report("en", f"literal {key!r} missing")
            continue
        for name in frames:
            if not e.frames_named(name):
                report(e.where, f"literal {key!r} needs a {name!r} frame")
    for key, frame, i, r, form in EN_FORMS:
        e = en.entries.get(key)
        fr = e.frames_named(frame) if e else []
        if not fr or fr[0].stored(i, r) != form:
            report("en", f"{key!r} ({frame}) needs the stored form {i}/{r} {form!r}")
    for key, frames, first in PT_LITERALS:
        e = pt.entries.get(key)
        if e is None:
            report("pt", f"literal {key!r} missing")
            continue
        for name in frames:
            if not e.frames_named(name):
                report(e.where, f"literal {key!r} needs a {name!r} frame")
        if first and e.frames and e.frames[0].meta.name != first:
            report(e.where, f"literal {key!r} must have its {first!r} frame first")
    for key, frame, i, r, form in PT_FORMS:
        e = pt.entries.get(key)
        fr = e.frames_named(frame) if e else []
        if not fr:
            continue
        ii = fr[0].meta.inflection(i)
        if fr[0].form(key, ii, fr[0].meta.rule(ii, r)) != form:
            report("pt", f"{key!r} ({frame}) must give {form!r} for {i}/{r}")
    for key, frame, a, v in PT_PERSONAL_ATTRS:
        e = pt.entries.get(key)
        fr = e.frames_named(frame) if e else []
        if fr and fr[0].attrs.get(a) != v:
            report(e.where, f"{key!r} ({frame}) needs {a}={v}")
    for lex, name in ((en, "en"), (pt, "pt")):
        for mark in END_MARKS:
            e = lex.entries.get(mark)
            if e is None or not e.frames_named("$"):
                report(name, f"{mark!r} needs a '$' frame (it ends a sentence)")
        for mark in NOT_END_MARKS:
            e = lex.entries.get(mark)
            if e is None:
                report(name, f"{mark!r} missing: unknown, it would end the sentence")
            elif e.frames_named("$"):
                report(e.where, f"{mark!r} must have no '$' frame: it would end the sentence")


def run(data_dir):
    report = Report()
    try:
        en, pt = nvdata.load(data_dir)
    except nvdata.DataError as err:
        return [str(err)]
    check_needs(en.paradigm, EN_NEEDS, EN_IDENTITY, "en/09.frm.txt", report)
    check_needs(pt.paradigm, PT_NEEDS, PT_IDENTITY, "pt/16.frm.txt", report)
    check_entries(en, "en", report)
    check_entries(pt, "pt", report)
    check_cross(en, pt, "English", "Portuguese", report)
    check_cross(pt, en, "Portuguese", "English", report)
    check_pair_order(en, report)
    check_literals(en, pt, report)
    return report.faults


def main(argv):
    data_dir = argv[0] if argv else os.path.dirname(HERE)
    faults = run(data_dir)
    if os.path.abspath(data_dir) == os.path.dirname(HERE):
        import make_paradigms
        if make_paradigms.main(["--check"]):
            faults.append("paradigm texts differ from make_paradigms.py")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} faults", file=sys.stderr)
        return 1
    en, pt = nvdata.load(data_dir)
    print(f"ok: {len(en.order)} English and {len(pt.order)} Portuguese entries")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
