#!/usr/bin/env python3
"""The FreeDict importer on a small dictionary of its own shape, and without the
package: classed headwords come in with their first sensible translation and
an inferred gender or paradigm, the core wins, the unclassable stay out, and
the compile step builds the data with or without the import.

    importer.py DATA_DIR COMPILE_TOOL
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True

# headword line, senses; the expected pair line or None (left out)
CASES = [
    ("house /x/ <s>", ["1. casa grande"], None),                       # a core word: the core wins
    ("gazebo /x/", ["quiosque"], None),                                  # no class, nothing to tell it by
    ("rivalry /x/", ["concorrência, rivalidade"], "rivalry\tn\tconcorrência\tg=f"),  # classed by endings
    ("abbey /x/ <s>", ["abadia"], "abbey\tn\tabadia\tg=f"),
    ("anagram /x/ <s>", ["anagrama"], "anagram\tn\tanagrama\tg=m"),
    ("accordion /x/ <s>", ["o acordeão"], "accordion\tn\tacordeão\tg=m"),  # the article goes
    ("abdication /x/ <s>", ["1. abdicação", "2. renúncia"], "abdication\tn\tabdicação\tg=f"),
    ("exactness /x/ <s>", ["exactidão (rigor)"], None),                 # an explanation is no translation
    ("exactitude /x/ <s>", ["exactidão"], "exactitude\tn\texatidão\tg=f"),  # Brazilian spelling
    ("repent /x/ <vi>", ["arrepender-se"], "repent\tv\tarrepender\tr=y"),  # reflexive
    ("foresee /x/ <vt>", ["antever"], "foresee\tv\tantever\t-"),          # inflects like ver
    ("interpose /x/ <vt>", ["interpor, intervir"], "interpose\tv\tinterpor\t-"),
    ("abruptly /x/ <adv>", ["abruptamente"], "abruptly\tav\tabruptamente\t-"),
    ("abrupt /x/ <adj>", ["1. abruptamente", "2. abrupto"], "abrupt\ta\tabrupto\t-"),
    ("zymurgy /x/ <s>", ["zimurgia ☃"], None),                          # outside Windows-1252
]


def make_dict(folder):
    lines = ["00-database-info /x/", "a test dictionary"]
    for head, senses, _ in CASES:
        lines.append(head)
        lines += senses
    with gzip.open(os.path.join(folder, "freedict-eng-por.dict.dz"), "wt", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True)


def main(argv):
    data_dir, tool = argv[0], argv[1]
    importer = os.path.join(data_dir, "tools", "import_freedict.py")
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        dictd, out, dic = (os.path.join(tmp, n) for n in ("dictd", "import", "dic"))
        os.makedirs(dictd)

        # Without the package: no entries, a message, and the data still builds.
        r = run([sys.executable, importer, data_dir, out, dictd])
        if r.returncode != 0 or "not installed" not in r.stdout:
            faults.append(f"absent package: exit {r.returncode}, output {r.stdout!r} {r.stderr!r}")
        for sub, name in (("enpt", "95-freedict.pairs"), ("en", "95-freedict.lex"), ("pt", "95-freedict.lex")):
            with open(os.path.join(out, sub, name), encoding="utf-8") as f:
                if any(line.strip() and not line.startswith("#") for line in f):
                    faults.append(f"absent package: {name} holds entries")
        r = run([tool, dic, data_dir, out])
        if r.returncode != 0 or not os.path.isfile(os.path.join(dic, "09_16.dic")):
            faults.append(f"compile without the import failed: {r.stderr}")

        # With a dictionary of the package's shape.
        make_dict(dictd)
        r = run([sys.executable, importer, data_dir, out, dictd])
        if r.returncode != 0:
            faults.append(f"import failed: {r.stdout} {r.stderr}")
        with open(os.path.join(out, "enpt", "95-freedict.pairs"), encoding="utf-8") as f:
            got = [line.rstrip("\n") for line in f if not line.startswith("#")]
        want = [c[2] for c in CASES if c[2]]
        if got != want:
            faults.append("imported pairs:\n  got  " + "\n       ".join(got) + "\n  want " + "\n       ".join(want))
        with open(os.path.join(out, "pt", "95-freedict.lex"), encoding="utf-8") as f:
            lex = f.read()
        for form in ("antevejo", "anteviu", "antevisto", "interponho", "interpôs", "interposto"):
            if "," + form + "," not in lex:
                faults.append(f"derived verb form {form!r} not stored")
        with open(os.path.join(out, "en", "95-freedict.lex"), encoding="utf-8") as f:
            lex = f.read()
        for form in ("foresaw", "foreseen"):
            if "," + form + "," not in lex:
                faults.append(f"derived English verb form {form!r} not stored")
        r = run([tool, dic, data_dir, out])
        if r.returncode != 0:
            faults.append(f"compile with the import failed: {r.stderr}")

        # A source the service cannot read fails the compile with its place and
        # leaves the last good files as they were.
        broken = os.path.join(tmp, "broken")
        shutil.copytree(data_dir, broken, ignore=shutil.ignore_patterns("examples", "locale", "tools"))
        with open(os.path.join(broken, "en", "closed.lex"), "a", encoding="utf-8") as f:
            f.write("zzword\t(qq,,,)\n")
        before = {n: open(os.path.join(dic, n), "rb").read() for n in os.listdir(dic)}
        r = run([tool, dic, broken, out])
        if r.returncode == 0 or "closed.lex" not in r.stderr:
            faults.append(f"broken source: exit {r.returncode}, {r.stderr!r}")
        after = {n: open(os.path.join(dic, n), "rb").read() for n in os.listdir(dic)}
        if after != before:
            faults.append(f"broken source: the files changed: {sorted(before)} -> {sorted(after)}")

    for f in faults:
        print("FAIL", f)
    print("ok" if not faults else f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
