#!/usr/bin/env python3
"""Widens the dictionary from Debian's English-Portuguese FreeDict dictionary
(package dict-freedict-eng-por), at build time; its output is never committed.

    import_freedict.py DATA_DIR OUT_DIR [DICTD_DIR [WORDNET_DIR]]

Writes OUT_DIR/enpt/95-freedict.pairs (and OUT_DIR/en/95-freedict.lex and
OUT_DIR/pt/95-freedict.lex for the derived irregular verbs), read by the compile step after the core sources:

- a headword takes the classes the source gives it (<s> <adj> <adv> <vt> <vi>);
  one given several gets an entry per class, each with the senses whose shape
  fits it (infinitives for verbs, -mente for adverbs); a headword without a
  class takes its classes from WordNet (package wordnet-base) when installed,
  else from the endings of both words; the others are left out;
- a headword of several words becomes a phrase entry, its inflecting word
  marked (the verb of a verb phrase, the head noun of a noun phrase);
- every sensible translation of a class comes in, in the source's order (the
  first is the one the engine uses);
- the core lexicon always wins: a headword that is a core key (or a stored
  form of one) keeps the core's classes and senses, and gains a class only
  where the source tags it and WordNet shows it as the word's main use (see
  core_lacks); a Portuguese word that the core has in that class keeps its
  attributes;
- the gender of a new Portuguese noun and the paradigm of a new verb are
  inferred from the word (its ending, or the core verb it derives from); an
  English verb made of a prefix and an irregular core verb stores its forms;
- European spellings of the source are turned into Brazilian ones, and words
  the source ran together ("umpouco") are left out;
- what the checker would refuse in the merged data is dropped.

It prints what it kept and what it left out, and why. When the package is not
installed the files hold no entries and a message says so: the build then ships
the core lexicon alone.
"""
import gzip
import os
import re
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import nvdata  # noqa: E402

PAIRS = "95-freedict.pairs"
LEX = "95-freedict.lex"
CLASSES = {"s": "n", "adj": "a", "adjt": "a", "adv": "av", "vt": "v", "vi": "v", "v": "v"}
WORDNET = {"noun": "n", "verb": "v", "adj": "a", "adv": "av"}
ORDER = ("n", "v", "a", "av")
CLOSED = ("at", "p", "pn", "c", "x")
# Words that the source runs into the next one ("umpouco", "emprática").
GLUE_LEFT = ("um", "uma", "nenhum", "nenhuma", "até", "sem", "em", "tudo")

# European spellings (pre-2009 or Portugal) and their Brazilian forms.
SPELLINGS = [
    ("acção", "ação"), ("direcç", "direç"), ("correcç", "correç"), ("colecç", "coleç"),
    ("selecç", "seleç"), ("secç", "seç"), ("distracç", "distraç"), ("reacç", "reaç"),
    ("protecç", "proteç"), ("excepç", "exceç"), ("objecto", "objeto"), ("object", "objet"),
    ("exact", "exat"), ("direct", "diret"), ("electr", "eletr"), ("efect", "efet"),
    ("project", "projet"), ("protect", "protet"), ("actual", "atual"),
    ("activ", "ativ"), ("óptim", "ótim"), ("adopt", "adot"), ("baptiz", "batiz"),
    ("correct", "corret"), ("colect", "colet"), ("arquitect", "arquitet"), ("facto", "fato"),
    ("contacto", "contato"), ("dialecto", "dialeto"), ("insecto", "inseto"), ("director", "diretor"),
    ("reflect", "reflet"), ("idéia", "ideia"), ("heróico", "heroico"), ("jóia", "joia"),
]
# Whole words only ("pacto" and "impacto" keep their c).
SPELLING_WORDS = {"acto": "ato", "actos": "atos"}

# Core verbs with stored forms and the prefixes of the verbs that inflect like
# them (the plain rules would get those wrong).
DERIVED = {
    "ter": ["man", "con", "ob", "de", "re", "abs", "entre", "sus"],
    "ver": ["pre", "re", "ante"],
    "vir": ["con", "inter", "pro", "sobre", "ad"],
    "fazer": ["des", "satis", "re", "contra", "per"],
    "dizer": ["contra", "pre", "ben", "mal"],
    "pôr": ["com", "pro", "dis", "su", "im", "ex", "o", "re", "pres", "de", "trans", "contra",
            "sobre", "ante", "sub", "inter", "justa"],
    "ler": ["re"],
    "crer": ["des"],
}

# Prefixes of English verbs that inflect like the irregular core verb they end
# with (withdraw, foresee, undergo).
EN_PREFIXES = ("fore", "under", "over", "with", "out", "mis", "up", "be")

ARTICLES = ("o ", "a ", "os ", "as ", "um ", "uma ")
WORD = re.compile(r"^[a-zà-öø-ÿ]+(?:[- ][a-zà-öø-ÿ]+)*$")
EN_WORD = re.compile(r"^[a-z]+(?:[- '][a-z]+)*$")


def log(message):
    print(f"import_freedict: {message}")


def read_dict(dictd):
    """(headword, [classes], [senses, each a list of alternatives])."""
    with gzip.open(os.path.join(dictd, "freedict-eng-por.dict.dz"), "rt", encoding="utf-8") as f:
        text = f.read()
    out = []
    head = None
    for line in text.split("\n"):
        m = re.match(r"^(\S.*?) /[^/]*/((?:\s*<[^>]*>?)*)\s*$", line)
        if m and not line.startswith(" "):
            classes = []
            for tag in re.findall(r"<([a-z]+)", m.group(2)):
                if tag in CLASSES and CLASSES[tag] not in classes:
                    classes.append(CLASSES[tag])
            head = [m.group(1).strip(), classes, []]
            out.append(head)
            continue
        if head is None or not line.strip():
            continue
        sense = re.sub(r"^\s*\d+\.\s*", "", line.strip())
        alternatives = [a.strip() for a in re.split(r"[,;]", sense) if a.strip()]
        if alternatives:
            head[2].append(alternatives)
    return out


def read_wordnet(folder):
    """lemma -> {class: number of its senses tagged in WordNet's corpus}; empty
    when WordNet is not installed."""
    out = {}
    for pos, cls in WORDNET.items():
        path = os.path.join(folder, "index." + pos)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="latin-1") as f:
            for line in f:
                parts = line.split()
                if line.startswith(" ") or len(parts) < 6:
                    continue  # the licence at the top
                pointers = int(parts[3])
                out.setdefault(parts[0].replace("_", " "), {})[cls] = int(parts[5 + pointers])
    return out


def brazilian(text):
    for european, br in SPELLINGS:
        text = text.replace(european, br)
    return " ".join(SPELLING_WORDS.get(w, w) for w in text.split(" "))


def noun_gender(word):
    w = word.split(" ")[0]
    for ending in ("ção", "são", "idão", "dade", "tude", "gem", "ie", "ise", "ite", "ose", "ase", "ez", "eza",
                   "ice", "ade"):
        if w.endswith(ending):
            return "f"
    for ending in ("ema", "oma", "grama", "ista"):
        if w.endswith(ending) and len(w) > len(ending) + 1:
            return "m"
    if w.endswith(("a", "ã")):
        return "f"
    return "m"


# Classing a headword that the source gives without a class: only where the
# endings of both words agree.
EN_ADJ = ("ous", "ic", "ical", "able", "ible", "ive", "less", "ish", "ary", "ed", "al", "ent",
          "ant", "ile")
PT_ADJ = ("oso", "osa", "ico", "ável", "ível", "ivo", "ado", "ido", "al", "ente", "ante", "il", "ário")
EN_NOUN = ("tion", "sion", "ness", "ment", "ity", "ism", "ogy", "ship", "hood", "ance", "ence",
           "ency", "ancy", "ure", "dom", "ery", "ist")
PT_NOUN = ("ção", "são", "dade", "mento", "ismo", "ência", "ância", "eza", "agem", "ura")
INFINITIVE = re.compile(r"^[a-zç]+[^áéíóúâêôãõ]{0,1}(ar|er|ir)(-se)?$")
NOT_VERBS = {"andar", "lar", "mar", "jantar", "olhar", "colar", "altar", "par", "bar", "poder",
             "prazer", "mulher", "colher", "dever", "ser", "lugar", "militar", "familiar", "popular",
             "particular", "vulgar", "solar", "escolar", "polar", "similar", "singular", "regular",
             "auxiliar", "titular", "elementar", "exemplar", "celular", "nuclear", "linear", "par",
             "sonhar", "sir", "emir", "elixir", "faquir", "nadir", "zefir"}


def infer_class(en, senses):
    """The word class of an unclassed headword, or None."""
    if " " in en or not senses:
        return None
    first = [a.lower() for a in senses[0]]
    head = first[0]
    if en.endswith("ly") and head.endswith("mente"):
        return "av"
    if en.endswith(EN_ADJ) and head.endswith(PT_ADJ):
        return "a"
    verbs = [a for a in first[:2] if INFINITIVE.match(a.split(" ")[0]) and a.split(" ")[0] not in NOT_VERBS]
    if len(verbs) == min(2, len(first)) and not en.endswith(EN_NOUN + EN_ADJ):
        return "v"
    if any(a.endswith(PT_NOUN) for a in first) and not en.endswith(("ly",) + EN_ADJ):
        return "n"
    if en.endswith(EN_NOUN) and not INFINITIVE.match(head) and not head.endswith("mente"):
        return "n"
    return None


def shape(sense):
    """The class a sense's first translation looks like: "v" (an infinitive),
    "av" (an -mente adverb) or "na" (a noun or an adjective)."""
    first = sense[0].lower()
    word = first.split(" ")[0]
    if word.endswith("-se"):
        word = word[:-3]
    if INFINITIVE.match(word) and word not in NOT_VERBS:
        return "v"
    if " " not in first and first.endswith("mente"):
        return "av"
    return "na"


def fits(cls, shapes, classes):
    """Whether a sense of that shape serves the class among the headword's classes."""
    if cls in ("n", "a"):
        return shapes == "na"
    if cls == "av" and not {"n", "a"} & set(classes):
        return shapes in ("av", "na")  # an adverb phrase ("por acaso")
    return shapes == cls


# Words after which an English noun phrase inflects its first word
# ("point of view", "mother in law").
EN_LINKS = {"of", "in", "on", "for", "to", "at", "with", "by", "from"}


def cp1252(text):
    try:
        text.encode(nvdata.CP)
        return True
    except UnicodeEncodeError:
        return False


class Importer:
    def __init__(self, data_dir, wordnet_dir):
        self.en, self.pt = nvdata.load(data_dir)
        self.core_en = set(self.en.order)
        for key in self.en.order:
            for f in self.en.entries[key].frames:
                self.core_en.update(form for _, _, form in f.forms)
        self.pt_verbs = {k for k in self.pt.order if self.pt.entries[k].frames_named("v")}
        self.pt_nouns = {k for k in self.pt.order if self.pt.entries[k].frames_named("n")}
        self.pt_adjectives = {k for k in self.pt.order if self.pt.entries[k].frames_named("a")}
        self.en_verbs = {k for k in self.en.order if self.en.entries[k].frames_named("v")}
        self.en_nouns = {k for k in self.en.order if self.en.entries[k].frames_named("n")}
        self.en_auxiliaries = {k for k in self.en.order if self.en.entries[k].frames_named("x")}
        self.pt_words = set(self.pt.order)
        self.en_closed = {k for k in self.en.order
                          if any(f.meta.name in CLOSED for f in self.en.entries[k].frames)}
        self.wordnet = read_wordnet(wordnet_dir)
        # Core keys that may gain the classes they lack: words of open classes
        # only (no "can" noun, no "then" adjective).
        self.widened = {k for k in self.en.order
                        if " " not in k and self.en.entries[k].frames
                        and all(f.meta.name in ORDER and f.meta.name != "av" and f.attrs.get("nc") != "y"
                                for f in self.en.entries[k].frames)}
        self.pairs = []   # (en, class, pt, pt attrs)
        self.taken = set()
        self.counts = {}
        self.derived = {}
        self.en_derived = {}

    def pt_frame(self, word, cls):
        e = self.pt.entries.get(word)
        return e is not None and bool(e.frames_named(cls))

    def derivation(self, verb):
        """The core verb `verb` inflects like, with its prefix, or None."""
        for model, prefixes in DERIVED.items():
            plain = "por" if model == "pôr" else model
            for prefix in prefixes:
                if verb == prefix + plain and self.pt_frame(model, "v"):
                    return model, prefix
        return None

    def derived_forms(self, verb, model, prefix):
        """Stored forms for `verb` after the model's forms (only those that differ
        from the regular rules' result)."""
        mf = self.pt.paradigm.find("v")
        mframe = self.pt.entries[model].frames_named("v")[0]
        forms = []
        for i, j, iname, rule in mf.pairs():
            mform = mframe.form(model, i, j)
            form = verb if mform == model else prefix + mform
            regular = mf.inflect(verb, i, j) if rule.rewrites and any(verb.endswith(p) for p, _ in rule.rewrites) else None
            if regular is None and not rule.rewrites:
                regular = verb
            if form != regular:
                forms += [iname, rule.name, form]
        return forms

    def en_derivation(self, verb):
        """Stored forms for an English verb made of a prefix and an irregular core
        verb, or None."""
        for prefix in EN_PREFIXES:
            base = verb[len(prefix):]
            e = self.en.entries.get(base) if verb.startswith(prefix) and len(base) >= 2 else None
            frames = e.frames_named("v") if e is not None else []
            if not frames or not frames[0].forms:
                continue
            mf = self.en.paradigm.find("v")
            derived = nvdata.Frame(mf, "")
            forms = []
            for iname, rname, form in frames[0].forms:
                i = mf.inflection(iname)
                mine = prefix + form
                if derived.make_form(verb, i, mf.rule(i, rname)) != mine:
                    forms += [iname, rname, mine]
            return forms
        return None

    def glued(self, word):
        """A word the source ran together from two: a determiner or a verb and
        the word after it ("umpouco", "causarperturbação")."""
        for i in range(2, len(word) - 3):
            left, right = word[:i], word[i:]
            verb = left in self.pt_verbs and left not in self.pt_nouns | self.pt_adjectives and len(left) > 4
            if right in self.pt_words and (left in GLUE_LEFT or verb):
                return True
        return False

    def picks(self, cls, senses):
        """The sensible Portuguese translations for the class, in order."""
        out = []
        every = {alt for sense in senses for alt in sense}
        for sense in senses:
            for alt in sense:
                if alt.endswith("a") and alt[:-1] + "o" in every:
                    continue  # the feminine beside its masculine base
                if cls == "a" and alt.endswith(PT_NOUN):
                    continue  # a noun among the senses of a noun and adjective
                picked = self.pick_one(cls, alt)
                if picked is not None and picked[0] not in (p for p, _ in out):
                    out.append(picked)
        return out

    def pick_one(self, cls, alt):
        t = alt.lower().strip()
        if "(" in t or ")" in t or "/" in t or "." in t:
            return None
        for art in ARTICLES:
            if cls == "n" and t.startswith(art):
                t = t[len(art):]
        t = brazilian(" ".join(t.split()))
        if not t or not WORD.match(t) or not cp1252(t) or len(t.split(" ")) > 3:
            return None
        words = t.split(" ")
        if any(self.glued(w) or (len(words) > 1 and len(w) < 3) for w in words if w not in self.pt_words):
            return None  # run together, or torn apart ("alusã oa")
        if cls == "v":
            reflexive = False
            if words[0].endswith("-se"):
                words[0] = words[0][:-3]
                reflexive = True
            if "-" in words[0] or not re.search(r"(ar|er|ir|or|ôr)$", words[0]):
                return None
            if words[0].endswith(("or", "ôr")) and self.derivation(words[0]) is None:
                return None
            if len(words) > 1:
                if reflexive or words[0] not in self.pt_verbs:
                    return None
                return "*" + " ".join(words), {}
            return words[0], ({"r": "y"} if reflexive else {})
        if len(words) == 1 and INFINITIVE.match(t) and t not in NOT_VERBS and cls != "av":
            return None  # a verb is no noun or adjective
        if cls == "n":
            if words[-1].endswith("mente") or (len(words) == 1 and words[0].endswith("ir")):
                return None
            if len(words) > 1:
                if words[0] not in self.pt_nouns:
                    return None
                return "*" + t, {}
            return t, {}
        if cls == "a":
            if t.endswith("mente") or len(words) > 2:
                return None
            return t, {}
        if cls == "av":
            if len(words) == 1 and not t.endswith("mente"):
                return None
            return t, {}
        return None

    def classes(self, en, declared, senses):
        """The headword's classes and how they were told: "given", "WordNet",
        "endings"; ([], None) when nothing tells."""
        if declared:
            return declared, "given"
        wn = self.wordnet.get(en.lower())
        if wn:
            # A class WordNet knows only from its rare senses goes when another is common.
            top = max(wn.values())
            return [c for c in ORDER if c in wn and (wn[c] > 0 or top == 0)], "WordNet"
        if " " in en:
            return self.phrase_class(en, senses)
        cls = infer_class(en, senses)
        return ([cls], "endings") if cls else ([], None)

    def core_lacks(self, en, cls, how):
        """Whether a core key takes a class it lacks from the import. A second
        class makes the parser weigh a second reading at every use of the word,
        and help text uses its frequent words in the class the core gives them
        ("Use this command" read as "Uso este comando" once "use" was a noun too;
        "is empty" as a passive "esvaziado" once "empty" was a verb). So only a
        noun for a core verb or a verb for a core noun comes in, of the source's
        own tagged senses, and only where WordNet's corpus uses the new class at
        least three times as often as the core's: the core lacked the word's main use.
        The frequent words that help text uses in a class they lack have entries
        of their own in the core."""
        have = {f.meta.name for f in self.en.entries[en].frames}
        if en not in self.widened or cls in have or how != "given":
            return False
        if have not in ({"n"}, {"v"}) or cls not in ("n", "v"):
            return False
        wn = self.wordnet.get(en, {})
        top = max(wn.get(c, 0) for c in have)
        return wn.get(cls, 0) > 0 and wn.get(cls, 0) >= 3 * top

    def phrase_class(self, en, senses):
        """The class of a phrase that neither the source nor WordNet classes."""
        words = en.split(" ")
        shapes = {shape(s) for s in senses}
        if shapes == {"v"} and words[0] in self.en_verbs:
            return ["v"], "endings"
        if words[0] in EN_LINKS | {"as", "at", "by"} and "v" not in shapes:
            return ["av"], "endings"
        if shapes == {"na"} and words[-1] in self.en_nouns:
            return ["n"], "endings"
        return [], None

    def phrase_key(self, en, cls):
        """The key of a phrase entry with its inflecting word marked, or None
        when that word is no entry of the class."""
        words = en.split(" ")
        if cls == "a" and words[-1] in EN_LINKS:
            return None  # "used to": the link word's phrase is the grammar's
        if cls in ("a", "av"):
            return en
        if cls == "v":
            head = 0
        elif words[0] in self.en_closed or words[0] in ("no", "not"):
            return None  # "that way", "what number": no noun of its own
        else:
            head = 0 if any(w in EN_LINKS for w in words[1:-1]) else len(words) - 1
        if words[head] not in (self.en_verbs if cls == "v" else self.en_nouns) or words[head] in self.en_auxiliaries:
            return None  # "be closed" is the grammar's, not a verb "fechar"
        words[head] = "*" + words[head]
        return " ".join(words)

    def run(self, entries):
        singles = [e for e in entries if " " not in e[0]]
        phrases = [e for e in entries if " " in e[0]]
        for head, declared, senses in singles + phrases:
            self.count("headwords")
            keys = [h.strip() for h in head.split(",")]
            keys = [k for k in keys if EN_WORD.match(k) and not k.endswith(("'s", "'"))]
            if not keys:
                self.count("left out: a name, or no plain word")
                continue
            if all(k in self.core_en and k not in self.widened for k in keys):
                self.count("left out: a core word")
                continue
            core = all(k in self.core_en for k in keys)
            classes, how = self.classes(head if len(keys) == 1 else keys[0], declared, senses)
            if not classes or not senses:
                self.count("left out: a core word" if core else "left out: no class")
                continue
            kept = False
            for cls in classes:
                mine = [s for s in senses if fits(cls, shape(s), classes)]
                if not mine and len(classes) == 1 and how == "given":
                    mine = senses  # the source's one class stands
                for en in keys:
                    key = self.phrase_key(en, cls) if " " in en else en
                    if key is None or (key, cls) in self.taken:
                        continue
                    if en in self.core_en and not self.core_lacks(en, cls, how):
                        continue
                    picked = self.picks(cls, mine)
                    if not picked:
                        continue
                    self.taken.add((key, cls))
                    if cls == "v" and " " not in en and en not in self.en_derived:
                        forms = self.en_derivation(en)
                        if forms:
                            self.en_derived[en] = forms
                    for pt, attrs in picked:
                        self.add(key, cls, pt, dict(attrs))
                    if " " not in en:
                        (self.en_verbs if cls == "v" else self.en_nouns if cls == "n" else set()).add(en)
                    kept = True
            if not kept:
                self.count("left out: a core word" if core else "left out: no sensible translation")
                continue
            if core:
                self.count("kept: classes a core word lacked")
                continue
            self.count("kept: phrases" if " " in keys[0] else "kept: words")
            if len(classes) > 1:
                self.count("kept: split into classes")
            if how != "given":
                self.count(f"kept: classed by {how}")

    def count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    def add(self, en, cls, pt, attrs):
        plain = pt.replace("*", "")
        if cls == "n" and not self.pt_frame(plain, "n"):
            head = plain.split(" ")[0]
            he = self.pt.entries.get(head)
            core_gender = None
            if he is not None and he.frames_named("n"):
                core_gender = he.frames_named("n")[0].attrs.get("g")
            attrs["g"] = core_gender or noun_gender(plain)
        elif self.pt_frame(plain, cls):
            attrs = {}  # the core's attributes stand
        if cls == "v" and " " not in plain and not self.pt_frame(plain, "v") and plain not in self.derived:
            d = self.derivation(plain)
            if d is not None:
                self.derived[plain] = d
        self.pairs.append((en, cls, pt, attrs))

    def write(self, out_dir, pairs_lines):
        os.makedirs(os.path.join(out_dir, "enpt"), exist_ok=True)
        os.makedirs(os.path.join(out_dir, "pt"), exist_ok=True)
        header = "# Built from dict-freedict-eng-por by data/tools/import_freedict.py; not committed.\n"
        os.makedirs(os.path.join(out_dir, "en"), exist_ok=True)
        used = {line.split("\t")[2] for line in pairs_lines}
        verbs = {line.split("\t")[0] for line in pairs_lines if line.split("\t")[1] == "v"}
        with open(os.path.join(out_dir, "en", LEX), "w", encoding="utf-8") as f:
            f.write(header)
            for verb, forms in sorted(self.en_derived.items()):
                if verb in verbs:
                    f.write(f"{verb}\t(v,,{nvdata.format_list(forms)},)\n")
        with open(os.path.join(out_dir, "pt", LEX), "w", encoding="utf-8") as f:
            f.write(header)
            for verb, (model, prefix) in sorted(self.derived.items()):
                if verb not in used:
                    continue
                forms = self.derived_forms(verb, model, prefix)
                f.write(f"{verb}\t(v,,{nvdata.format_list(forms)},)\n")
        with open(os.path.join(out_dir, "enpt", PAIRS), "w", encoding="utf-8") as f:
            f.write(header)
            for line in pairs_lines:
                f.write(line + "\n")

    def lines(self):
        out = []
        for en, cls, pt, attrs in self.pairs:
            a = " ".join(f"{k}={v}" for k, v in attrs.items()) or "-"
            out.append(f"{en}\t{cls}\t{pt}\t{a}")
        return out


def merged_faults(data_dir, out_dir):
    """The checker's faults on the core and the import read together."""
    import check
    en, pt = nvdata.load(data_dir)
    nvdata.read_lex(os.path.join(out_dir, "en", LEX), en, {})
    nvdata.read_lex(os.path.join(out_dir, "pt", LEX), pt, {})
    nvdata.read_pairs(os.path.join(out_dir, "enpt", PAIRS), en, pt)
    report = check.Report()
    check.check_entries(en, "en", report)
    check.check_entries(pt, "pt", report)
    check.check_cross(en, pt, "English", "Portuguese", report)
    check.check_cross(pt, en, "Portuguese", "English", report)
    return report.faults


def write_empty(out_dir, why):
    for sub, name in (("enpt", PAIRS), ("en", LEX), ("pt", LEX)):
        os.makedirs(os.path.join(out_dir, sub), exist_ok=True)
        with open(os.path.join(out_dir, sub, name), "w", encoding="utf-8") as f:
            f.write(f"# No entries: {why}\n")


def main(argv):
    if len(argv) < 2:
        print("usage: import_freedict.py DATA_DIR OUT_DIR [DICTD_DIR [WORDNET_DIR]]", file=sys.stderr)
        return 2
    data_dir, out_dir = argv[0], argv[1]
    dictd = argv[2] if len(argv) > 2 else "/usr/share/dictd"
    wordnet = argv[3] if len(argv) > 3 else "/usr/share/wordnet"
    source = os.path.join(dictd, "freedict-eng-por.dict.dz")
    if not os.path.isfile(source):
        why = f"dict-freedict-eng-por is not installed ({source} missing)"
        log(f"{why}: skipped; the dictionary holds the core lexicon only")
        write_empty(out_dir, why)
        return 0
    importer = Importer(data_dir, wordnet)
    if not importer.wordnet:
        log(f"WordNet is not installed ({wordnet}): headwords without a class are classed by their endings")
    importer.run(read_dict(dictd))
    lines = importer.lines()
    importer.write(out_dir, lines)
    # Drop what the checker refuses in the merged data (in rounds: a dropped
    # line can leave another without its partner).
    pairs_path = os.path.join(out_dir, "enpt", PAIRS)
    at_line = re.compile(re.escape(pairs_path) + r":(\d+):")
    faults = []
    for _ in range(100):
        try:
            faults = merged_faults(data_dir, out_dir)
        except nvdata.DataError as err:
            faults = [str(err)]
        bad = {int(m.group(1)) - 2 for m in map(at_line.match, faults) if m}  # line 1 is the header
        if not bad:
            break
        lines = [line for n, line in enumerate(lines) if n not in bad]
        importer.write(out_dir, lines)
    own = [f for f in faults if PAIRS in f or LEX in f]
    if own:
        for f in own[:20]:
            print(f, file=sys.stderr)
        log(f"{len(own)} faults left in the imported data")
        return 1
    refused = len(importer.pairs) - len(lines)
    counts = importer.counts
    log(f"{counts.get('headwords', 0)} headwords in {source}")
    for what in sorted(k for k in counts if k != "headwords"):
        log(f"  {what}: {counts[what]}")
    log(f"{len(lines)} pairs ({refused} refused by the checker), {len(importer.en_derived)} English and "
        f"{len(importer.derived)} Portuguese derived verbs")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
