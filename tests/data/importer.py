#!/usr/bin/env python3
"""The FreeDict importer on a small dictionary and WordNet of its own shape, and
without the packages: headwords come in with every sensible translation of
each class, classed by the source, by WordNet or by their endings, phrases with
their inflecting word marked; the core wins (a core word gains only a class it
lacked and clearly has), the unclassable and the garbled stay out, and the compile step builds the data with or without the import.

    importer.py DATA_DIR COMPILE_TOOL
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True

# headword line, senses; the expected pair lines (none: left out)
CASES = [
    ("house /x/ <s>", ["1. casa grande"], []),                          # a core word: the core wins
    # A core word gains a class it lacks only from the source's tagged senses,
    # and only where WordNet uses that class at least three times as often.
    ("pledge /x/ <s> <vt>", ["1. penhor", "2. prometer"], ["pledge\tv\tprometer\t-"]),
    ("file /x/ <s> <vt>", ["1. pasta", "2. arquivar"], []),             # the noun is common too
    ("use /x/", ["1. uso", "2. usar"], []),                             # untagged: WordNet alone
    ("can /x/ <s>", ["1. lata", "2. vasilha"], []),                     # a closed class stays closed
    ("gazebo /x/", ["quiosque"], []),                                     # no class, nothing to tell it by
    ("rivalry /x/", ["concorrência, rivalidade"],                         # classed by endings; every translation
     ["rivalry\tn\tconcorrência\tg=f", "rivalry\tn\trivalidade\tg=f"]),
    ("abbey /x/ <s>", ["abadia"], ["abbey\tn\tabadia\tg=f"]),
    ("anagram /x/ <s>", ["anagrama"], ["anagram\tn\tanagrama\tg=m"]),
    ("accordion /x/ <s>", ["o acordeão"], ["accordion\tn\tacordeão\tg=m"]),  # the article goes
    ("abdication /x/ <s>", ["1. abdicação", "2. renúncia"],
     ["abdication\tn\tabdicação\tg=f", "abdication\tn\trenúncia\t-"]),  # a core noun keeps its gender
    ("exactness /x/ <s>", ["exactidão (rigor)"], []),                     # an explanation is no translation
    ("exactitude /x/ <s>", ["exactidão"], ["exactitude\tn\texatidão\tg=f"]),  # Brazilian spelling
    ("repent /x/ <vi>", ["arrepender-se"], ["repent\tv\tarrepender\tr=y"]),  # reflexive
    ("foresee /x/ <vt>", ["antever"], ["foresee\tv\tantever\t-"]),          # inflects like ver
    ("interpose /x/ <vt>", ["interpor, intervir"], ["interpose\tv\tinterpor\t-", "interpose\tv\tintervir\t-"]),
    ("abruptly /x/ <adv>", ["abruptamente"], ["abruptly\tav\tabruptamente\t-"]),
    ("abrupt /x/ <adj>", ["1. abruptamente", "2. abrupto"], ["abrupt\ta\tabrupto\t-"]),
    ("zymurgy /x/ <s>", ["zimurgia ☃"], []),                            # outside Windows-1252
    # Several classes: each takes the senses of its shape.
    ("ransom /x/ <s> <vt>", ["1. resgate", "2. resgatar"],
     ["ransom\tn\tresgate\tg=m", "ransom\tv\tresgatar\t-"]),
    ("jabber /x/", ["1. tagarelar", "2. tagarelice"],                     # WordNet: both classes in use
     ["jabber\tn\ttagarelice\tg=f", "jabber\tv\ttagarelar\t-"]),
    ("snore /x/", ["1. roncar", "2. ronco"], ["snore\tv\troncar\t-"]),  # WordNet: the noun is rare
    ("pergola /x/", ["pérgola"], ["pergola\tn\tpérgola\tg=f"]),      # WordNet's only class
    # Phrases, their inflecting word marked.
    ("ballpoint pen /x/ <s>", ["caneta esferográfica"],
     ["ballpoint *pen\tn\t*caneta esferográfica\tg=f"]),
    ("add up /x/", ["1. somar", "2. totalizar"], ["*add up\tv\tsomar\t-", "*add up\tv\ttotalizar\t-"]),
    ("credit of trust /x/ <s>", ["fiança"], ["*credit of trust\tn\tfiança\t-"]),
    ("by chance /x/", ["por acaso"], ["by chance\tav\tpor acaso\t-"]),
    ("be closed /x/ <vi>", ["fechar"], []),
    ("that way /x/ <s>", ["assim"], []),                                   # no noun phrase                                     # "be" is the grammar's
    ("loose binder /x/ <s>", ["fichário"], []),                           # "binder" is no noun here
    # Garbled senses.
    ("awhile /x/ <adv>", ["umpouco"], []),                                 # run together
    ("allude /x/ <vt>", ["fazer alusã oa"], []),                           # torn apart
]

# WordNet's index lines: lemma, class, synsets, pointers, senses, tagged senses, offsets.
WORDNET = {
    "noun": ["jabber n 1 0 1 1 00000001", "snore n 1 0 1 0 00000002", "pergola n 1 0 1 0 00000003",
             "pledge n 1 0 1 1 00000006", "file n 1 0 1 4 00000007", "use n 1 0 1 6 00000008",
             "can n 1 0 1 1 00000009"],
    "verb": ["jabber v 1 0 1 2 00000004", "snore v 1 0 1 1 00000005", "pledge v 1 0 1 3 00000010",
             "file v 1 0 1 5 00000011", "use v 1 0 1 3 00000012"],
}


def make_dict(folder):
    lines = ["00-database-info /x/", "a test dictionary"]
    for head, senses, _ in CASES:
        lines.append(head)
        lines += senses
    with gzip.open(os.path.join(folder, "freedict-eng-por.dict.dz"), "wt", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def make_wordnet(folder):
    os.makedirs(folder)
    for pos, lines in WORDNET.items():
        with open(os.path.join(folder, "index." + pos), "w", encoding="latin-1") as f:
            f.write("  1 This software and database is being provided ...\n")
            f.write("\n".join(lines) + "\n")


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True)


def main(argv):
    data_dir, tool = argv[0], argv[1]
    importer = os.path.join(data_dir, "tools", "import_freedict.py")
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        dictd, out, dic, wordnet = (os.path.join(tmp, n) for n in ("dictd", "import", "dic", "wordnet"))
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

        # With a dictionary and a WordNet of the packages' shape.
        make_dict(dictd)
        make_wordnet(wordnet)
        r = run([sys.executable, importer, data_dir, out, dictd, wordnet])
        if r.returncode != 0:
            faults.append(f"import failed: {r.stdout} {r.stderr}")
        with open(os.path.join(out, "enpt", "95-freedict.pairs"), encoding="utf-8") as f:
            got = sorted(line.rstrip("\n") for line in f if not line.startswith("#"))
        want = sorted(line for c in CASES for line in c[2])
        if got != want:
            faults.append("imported pairs:\n  got  " + "\n       ".join(got) + "\n  want " + "\n       ".join(want))
        for line in ("a core word: 4", "classes a core word lacked: 1", "classed by WordNet: 3", "split into classes: 2", "phrases: 4",
                     f"{len(CASES) + 1} headwords"):
            if line not in r.stdout:
                faults.append(f"the import's account lacks {line!r}: {r.stdout}")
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

        # Without WordNet the endings still class a headword, and the account says so.
        r = run([sys.executable, importer, data_dir, os.path.join(tmp, "plain"), dictd, os.path.join(tmp, "none")])
        with open(os.path.join(tmp, "plain", "enpt", "95-freedict.pairs"), encoding="utf-8") as f:
            plain = f.read()
        if r.returncode != 0 or "WordNet is not installed" not in r.stdout or "pergola" in plain \
                or "rivalry\tn\tconcorrência" not in plain:
            faults.append(f"without WordNet: exit {r.returncode}, {r.stdout!r}")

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
