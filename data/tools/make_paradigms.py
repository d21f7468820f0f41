#!/usr/bin/env python3
"""Writes the paradigm sources data/en/09.frm.txt and data/pt/16.frm.txt.

The paradigms are kept here as tables because the Portuguese verb lines run to
thousands of characters; the .frm.txt files are the reviewed output (one meta
frame per line, in the line grammar that the dictionary service reads) and the
checker fails when they drift from this script. Run it after every edit:

    python3 data/tools/make_paradigms.py          # rewrite both files
    python3 data/tools/make_paradigms.py --check  # exit 1 when they differ

Names, attribute codes, inflection names and rule names are the ones the
language modules and the transfer rules read; see data/README.md.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

PERSONS = ["01", "02", "03", "04", "05", "06"]


def attr(name, desc, values=(), default=False):
    """values: list of (name, description[, default])."""
    return (("*" if default else "") + name, desc,
            [(("*" if len(v) > 2 and v[2] else "") + v[0], v[1]) for v in values])


def rule(name, desc, rewrites=(), conditions=()):
    return (name, desc, list(conditions), list(rewrites))


def frame(name, desc, attrs=(), infls=()):
    return (name, desc, list(attrs), list(infls))


def fmt_list(items):
    return "(" + ",".join(items) + ")" if items else ""


def fmt_frame(fr):
    name, desc, attrs, infls = fr
    a_items = []
    for an, ad, vals in attrs:
        v_items = []
        for vn, vd in vals:
            v_items += [vn, vd]
        a_items += [an, ad, fmt_list(v_items)]
    i_items = []
    for iname, idesc, rules in infls:
        r_items = []
        for rn, rd, conds, rws in rules:
            c_items = []
            for c in conds:
                c_items += [c[0], c[1]]
            w_items = []
            for p, r in rws:
                w_items += [p, r]
            r_items += [rn, rd, fmt_list(c_items), fmt_list(w_items)]
        i_items += [iname, idesc, fmt_list(r_items)]
    return "(" + ",".join([name, desc, fmt_list(a_items), fmt_list(i_items)]) + ")"


# ---------------------------------------------------------------- English

EN_NOUN_TYPES = [
    ("02", "place name"), ("03", "proper name"), ("04", "month"), ("05", "weekday"),
    ("06", "number"), ("08", "other token"), ("09", "all capitals"),
    ("10", "measure or price unit"), ("11", "title before a name"), ("12", "time unit"),
    ("pe", "given name"),
]

EN_PLURAL = [("ss", "sses"), ("sh", "shes"), ("ch", "ches"), ("x", "xes"), ("zz", "zzes"),
             ("z", "zes"), ("us", "uses"), ("s", "ses"),
             ("ay", "ays"), ("ey", "eys"), ("oy", "oys"), ("uy", "uys"), ("y", "ies"),
             ("", "s")]


def en_genitive_plural():
    return [(p, r + "'") for p, r in EN_PLURAL]


EN_3SG = [("ss", "sses"), ("sh", "shes"), ("ch", "ches"), ("x", "xes"), ("zz", "zzes"),
          ("z", "zes"), ("us", "uses"), ("o", "oes"),
          ("ay", "ays"), ("ey", "eys"), ("oy", "oys"), ("uy", "uys"), ("y", "ies"),
          ("", "s")]
EN_PAST = [("ee", "eed"), ("ye", "yed"), ("e", "ed"),
           ("ay", "ayed"), ("ey", "eyed"), ("oy", "oyed"), ("uy", "uyed"), ("y", "ied"),
           ("", "ed")]
EN_GERUND = [("ee", "eeing"), ("ye", "yeing"), ("oe", "oeing"), ("ie", "ying"), ("e", "ing"),
             ("", "ing")]
EN_COMPARATIVE = [("e", "er"), ("ay", "ayer"), ("ey", "eyer"), ("y", "ier"), ("", "er")]
EN_SUPERLATIVE = [("e", "est"), ("ay", "ayest"), ("ey", "eyest"), ("y", "iest"), ("", "est")]
EN_ADVERB = [("ble", "bly"), ("ple", "ply"), ("tle", "tly"), ("dle", "dly"), ("gle", "gly"),
             ("ic", "ically"), ("ll", "lly"), ("ue", "uly"),
             ("ay", "ayly"), ("ey", "eyly"), ("y", "ily"), ("", "ly")]

EN_PERSON_VALUES = [("01", "first singular"), ("02", "second singular"), ("03", "third singular"),
                    ("04", "first plural"), ("05", "second plural"), ("06", "third plural")]


def en_verb(name, desc):
    def person_rules(rewrites, only=None):
        return [rule(p, EN_PERSON_VALUES[i][1],
                     rewrites if (only is None or p in only) else [])
                for i, p in enumerate(PERSONS)]
    return frame(name, desc,
                 [attr("m", "form entry", [("p", "present"), ("pt", "past tense"),
                                           ("pp", "past participle"), ("g", "gerund")]),
                  attr("pe", "person", EN_PERSON_VALUES),
                  attr("t", "verb type", [("i", "intransitive")])],
                 [("p", "present", person_rules(EN_3SG, only={"03"})),
                  ("pt", "past tense", person_rules(EN_PAST)),
                  ("pp", "past participle", person_rules(EN_PAST)),
                  ("g", "gerund", person_rules(EN_GERUND)),
                  ("i", "imperative", [rule("02", "second person")])])


def english():
    return [
        frame("$", "end mark"),
        frame("u", "separator"),
        frame("c", "conjunction"),
        frame("pn", "pronoun",
              [attr("t", "pronoun type", [("p", "personal"), ("ps", "possessive"),
                                          ("d", "demonstrative"), ("i", "interrogative"),
                                          ("q", "quantifier"), ("r", "object")]),
               attr("n", "negative", [("y", "yes")]),
               attr("pe", "person", EN_PERSON_VALUES)],
              [("01", "owner gender", [rule("01", "masculine owner"),
                                       rule("02", "feminine owner"),
                                       rule("03", "neuter owner")])]),
        en_verb("x", "auxiliary"),
        frame("n", "noun",
              [attr("g", "gender", [("m", "masculine"), ("f", "feminine"), ("n", "neuter")]),
               attr("n", "number", [("s", "singular"), ("p", "plural")]),
               attr("t", "noun type", EN_NOUN_TYPES),
               attr("d", "as a modifier", [("o", "a thing: de and the article"),
                                           ("a", "after the head without de")]),
               attr("h", "as the head of a compound", [("o", "a part or property: the modifier takes the article"),
                                                       ("p", "a tool: the modifier is a kind in the plural")])],
              [("f", "form", [rule("01", "singular"),
                              rule("02", "plural", EN_PLURAL),
                              rule("03", "genitive singular", [("", "'s")]),
                              rule("04", "genitive plural", en_genitive_plural())])]),
        frame("a", "adjective",
              [attr("nc", "numeral", [("y", "yes")]),
               attr("st", "stands alone", [("y", "yes"), ("p", "after be")]),
               attr("c", "compares with -er", [("y", "yes")]),
               attr("e", "a state: be is estar", [("y", "yes")])],
              [("f", "form", [rule(">av", "adverb", EN_ADVERB)]),
               ("cp", "comparison", [rule("01", "comparative", EN_COMPARATIVE, [("c", "y")]),
                                     rule("02", "superlative", EN_SUPERLATIVE, [("c", "y")])])]),
        frame("at", "article"),
        frame("av", "adverb",
              [attr("t", "adverb type", [("01", "degree"), ("02", "place or direction")])]),
        en_verb("v", "verb"),
        frame("p", "preposition"),
    ]


# ---------------------------------------------------------------- Portuguese

PT_TENSES = [
    ("01", "ipresente"), ("02", "ipreteritoperfeito"), ("03", "ipreteritoimperfeito"),
    ("04", "ipreteritomaisqueperfeito"), ("05", "ifuturodopresente"),
    ("06", "ifuturodopreterito"), ("07", "spresente"), ("08", "spreteritoimperfeito"),
    ("09", "sfuturo"), ("10", "imperativo"), ("11", "infinitivo"),
    ("12", "infinitivopessoal"), ("13", "participio"), ("14", "gerundio"),
    ("15", "imperativonegativo"),
]

# Endings by conjugation, one list of six person endings per tense. Each entry of
# a conjugation is (infinitive ending, stem replacement rules); the stem is the
# infinitive without its last two letters.
AR = {
    "01": ["o", "as", "a", "amos", "ais", "am"],
    "02": ["ei", "aste", "ou", "amos", "astes", "aram"],
    "03": ["ava", "avas", "ava", "ávamos", "áveis", "avam"],
    "04": ["ara", "aras", "ara", "áramos", "áreis", "aram"],
    "05": ["arei", "arás", "ará", "aremos", "areis", "arão"],
    "06": ["aria", "arias", "aria", "aríamos", "aríeis", "ariam"],
    "07": ["e", "es", "e", "emos", "eis", "em"],
    "08": ["asse", "asses", "asse", "ássemos", "ásseis", "assem"],
    "09": ["ar", "ares", "ar", "armos", "ardes", "arem"],
    "10": ["e", "a", "e", "emos", "ai", "em"],
    "12": ["ar", "ares", "ar", "armos", "ardes", "arem"],
    "13": ["ado", "ada", "ados", "adas"],
    "14": ["ando"],
    "15": ["e", "es", "e", "emos", "eis", "em"],
}
ER = {
    "01": ["o", "es", "e", "emos", "eis", "em"],
    "02": ["i", "este", "eu", "emos", "estes", "eram"],
    "03": ["ia", "ias", "ia", "íamos", "íeis", "iam"],
    "04": ["era", "eras", "era", "êramos", "êreis", "eram"],
    "05": ["erei", "erás", "erá", "eremos", "ereis", "erão"],
    "06": ["eria", "erias", "eria", "eríamos", "eríeis", "eriam"],
    "07": ["a", "as", "a", "amos", "ais", "am"],
    "08": ["esse", "esses", "esse", "êssemos", "êsseis", "essem"],
    "09": ["er", "eres", "er", "ermos", "erdes", "erem"],
    "10": ["a", "e", "a", "amos", "ei", "am"],
    "12": ["er", "eres", "er", "ermos", "erdes", "erem"],
    "13": ["ido", "ida", "idos", "idas"],
    "14": ["endo"],
    "15": ["a", "as", "a", "amos", "ais", "am"],
}
IR = {
    "01": ["o", "es", "e", "imos", "is", "em"],
    "02": ["i", "iste", "iu", "imos", "istes", "iram"],
    "03": ["ia", "ias", "ia", "íamos", "íeis", "iam"],
    "04": ["ira", "iras", "ira", "íramos", "íreis", "iram"],
    "05": ["irei", "irás", "irá", "iremos", "ireis", "irão"],
    "06": ["iria", "irias", "iria", "iríamos", "iríeis", "iriam"],
    "07": ["a", "as", "a", "amos", "ais", "am"],
    "08": ["isse", "isses", "isse", "íssemos", "ísseis", "issem"],
    "09": ["ir", "ires", "ir", "irmos", "irdes", "irem"],
    "10": ["a", "e", "a", "amos", "i", "am"],
    "12": ["ir", "ires", "ir", "irmos", "irdes", "irem"],
    "13": ["ido", "ida", "idos", "idas"],
    "14": ["indo"],
    "15": ["a", "as", "a", "amos", "ais", "am"],
}
# -uir and -air verbs (incluir, construir, sair, cair) take an accent where the
# ending's i is stressed after a vowel, and -ear verbs (passear) take ei when
# the stem is stressed.
UIR = dict(IR)
UIR.update({
    "01": ["o", "is", "i", "ímos", "ís", "em"],
    "02": ["í", "íste", "iu", "ímos", "ístes", "íram"],
    "03": ["ía", "ías", "ía", "íamos", "íeis", "íam"],
    "04": ["íra", "íras", "íra", "íramos", "íreis", "íram"],
    "08": ["ísse", "ísses", "ísse", "íssemos", "ísseis", "íssem"],
    "09": ["ir", "íres", "ir", "irmos", "irdes", "írem"],
    "10": ["a", "i", "a", "amos", "í", "am"],
    "12": ["ir", "íres", "ir", "irmos", "irdes", "írem"],
    "13": ["ído", "ída", "ídos", "ídas"],
})
EAR = dict(AR)
EAR.update({
    "01": ["io", "ias", "ia", "amos", "ais", "iam"],
    "07": ["ie", "ies", "ie", "emos", "eis", "iem"],
    "10": ["ie", "ia", "ie", "emos", "ai", "iem"],
    "15": ["ie", "ies", "ie", "emos", "eis", "iem"],
})

AIR = dict(UIR)
AIR.update({
    "01": ["io", "is", "i", "ímos", "ís", "em"],
    "07": ["ia", "ias", "ia", "iamos", "iais", "iam"],
    "10": ["ia", "i", "ia", "iamos", "í", "iam"],
    "15": ["ia", "ias", "ia", "iamos", "iais", "iam"],
})
UZIR = dict(IR)
UZIR.update({
    "01": ["o", "es", "", "imos", "is", "em"],
    "10": ["a", "", "a", "amos", "i", "am"],
})


def stem_changed(conj, stem, changed):
    """-ir verbs whose stem vowel changes where the ending is stressed: the
    first person of the present and everything built on it."""
    out = {t: [stem + e for e in ends] for t, ends in conj.items()}
    out["01"] = [changed + conj["01"][0]] + out["01"][1:]
    for t in ("07", "15"):
        out[t] = [changed + e for e in conj[t]]
    out["10"] = [changed + conj["10"][0], out["10"][1], changed + conj["10"][2],
                 changed + conj["10"][3], out["10"][4], changed + conj["10"][5]]
    return out


# (infinitive ending, stem kept, stem where the vowel changes)
STEM_CHANGES = [("ferir", "fer", "fir"), ("gerir", "ger", "gir"), ("eguir", "egu", "ig"),
                ("vestir", "vest", "vist"), ("petir", "pet", "pit"), ("sentir", "sent", "sint"),
                ("mentir", "ment", "mint"), ("servir", "serv", "sirv"), ("cobrir", "cobr", "cubr"),
                ("dormir", "dorm", "durm"), ("edir", "ed", "eç"), ("tossir", "toss", "tuss"),
                ("vertir", "vert", "virt"), ("fletir", "flet", "flit"), ("engolir", "engol", "engul"), ("serir", "ser", "sir")]

# Spelling changes: the stem's last letters before endings beginning with the
# letters given ("e" for -car/-gar/-çar, "a"/"o" for -cer/-ger/-gir/-guir).
SPELLING = [
    # (infinitive ending, conjugation, stem tail, replacement, before endings starting with)
    ("car", AR, "c", "qu", "eé"),
    ("gar", AR, "g", "gu", "eé"),
    ("çar", AR, "ç", "c", "eé"),
    ("cer", ER, "c", "ç", "aoá"),
    ("ger", ER, "g", "j", "aoá"),
    ("guer", ER, "gu", "g", "aoá"),
    ("gir", IR, "g", "j", "aoá"),
    ("guir", IR, "gu", "g", "aoá"),
]
BASE = [(inf, stem_changed(IR, kept, changed), "") for inf, kept, changed in STEM_CHANGES]
BASE += [("ear", EAR, "e"), ("guir", IR, "gu"), ("uzir", UZIR, "uz"), ("uir", UIR, "u"), ("air", AIR, "a"),
        ("ar", AR, ""), ("er", ER, ""), ("ir", IR, "")]


def pt_rewrites(tense, index):
    """Rewrites (infinitive ending -> form ending) for one tense and one rule."""
    # Longer, more particular endings first: the first matching pattern wins.
    stems = len(STEM_CHANGES)
    out = [(inf, keep + conj[tense][index]) for inf, conj, keep in BASE[:stems]]
    for inf, conj, tail, repl, before in SPELLING:
        ending = conj[tense][index]
        if ending and ending[0] in before:
            out.append((inf, inf[:-2][:-len(tail)] + repl + ending))
    for inf, conj, keep in BASE[stems:]:
        out.append((inf, keep + conj[tense][index]))
    # A rewrite that changes nothing is kept only where a later, shorter pattern
    # would otherwise catch the word; elsewhere it adds noise to un-inflection.
    kept = []
    for i, (p, r) in enumerate(out):
        if p == r and not any(p.endswith(q) and q != s for q, s in out[i + 1:]):
            continue
        kept.append((p, r))
    return kept


PT_PARTICIPLE_RULES = [("00", "masculine singular"), ("01", "feminine singular"),
                       ("02", "masculine plural"), ("04", "feminine plural")]
PT_PERSONS = [("01", "eu"), ("02", "tu"), ("03", "ele"), ("04", "nós"), ("05", "vós"),
              ("06", "eles")]


def pt_verb(name, desc):
    infls = []
    for code, tname in PT_TENSES:
        if code == "11":
            rules = [rule("00", "infinitivo")]
        elif code == "13":
            rules = [rule(r, d, pt_rewrites(code, i)) for i, (r, d) in enumerate(PT_PARTICIPLE_RULES)]
        elif code == "14":
            rules = [rule("00", "gerundio", pt_rewrites(code, 0))]
        else:
            rules = [rule(p, d, pt_rewrites(code, i)) for i, (p, d) in enumerate(PT_PERSONS)]
        infls.append((code, tname, rules))
    return frame(name, desc,
                 [attr("m", "tense of a form entry", [(c, n) for c, n in PT_TENSES]),
                  attr("01", "person of a form entry", PT_PERSONS),
                  attr("r", "reflexive", [("y", "yes")]),
                  attr("s", "simple past as imperfeito", [("01", "yes")]),
                  attr("t", "verb type", [("i", "intransitive")]),
                  attr("p", "preposition before its object", [("de", "de"), ("em", "em"), ("a", "a")])],
                 infls)


# Noun and adjective plurals. Unstressed -il/-el endings are told apart by the
# accented vowel before them; words the patterns miss store their plural.
PT_PLURAL = [("ão", "ões"), ("ácil", "áceis"), ("ícil", "íceis"), ("útil", "úteis"),
             ("ágil", "ágeis"), ("átil", "áteis"), ("ssil", "sseis"), ("ptil", "pteis"),
             ("vel", "veis"), ("al", "ais"), ("el", "éis"), ("ol", "óis"), ("ul", "uis"),
             ("il", "is"), ("m", "ns"), ("r", "res"), ("z", "zes"), ("ês", "eses"),
             ("s", "s"), ("x", "x"), ("", "s")]
PT_FEMININE = [("ão", "ã"), ("eu", "eia"), ("ês", "esa"), ("or", "ora"), ("o", "a")]


def pt_feminine_plural():
    out = [(p, r + "s") for p, r in PT_FEMININE]
    out += [(p, r) for p, r in PT_PLURAL if p not in dict(PT_FEMININE)]
    return out


# The -mente adverb keeps the feminine form and loses the written accent of
# the adjective, whose stress moves to the ending: rápido, rapidamente.
PT_MENTE_ACCENTED = [
    "ático", "ético", "ítico", "ótico", "ástico", "ístico", "ásico", "ísico", "ífico", "áfico",
    "ônico", "ânico", "ênico", "ômico", "âmico", "êmico", "ímico", "ógico", "órico", "ínico",
    "único", "úblico", "ípico", "écnico", "étrico", "ólico", "ílico", "ático", "ário", "ério",
    "ório", "ápido", "úpido", "ídido", "íquido", "ólido", "último", "úsculo", "âneo", "êneo",
    "íneo", "ítimo", "ícito", "ível", "ável", "óvel", "úvel", "ácil", "ícil", "útil", "átil",
    "ágil", "ávido", "ímido", "ênuo", "ícuo", "ítido", "ábil", "ébil", "ímpido", "ássico",
    "écimo", "áximo", "édio", "édico", "ínimo", "óprio", "óximo", "ábio", "étimo", "áspero",
    "óbvio", "ômodo", "ífico", "ômico", "ético", "ódico", "ádico", "ídico", "ítmico", "árquico",
    "ântico", "êntico", "ônomo",
]
UNACCENT = str.maketrans("áéíóúâêô", "aeiouaeo")


def pt_mente():
    out = []
    for ending in dict.fromkeys(PT_MENTE_ACCENTED):
        plain = ending.translate(UNACCENT)
        out.append((ending, (plain[:-1] + "a" if plain.endswith("o") else plain) + "mente"))
    return out + [("ês", "esmente"), ("o", "amente"), ("", "mente")]


PT_MENTE = pt_mente()

PT_GN = [("01", "masculine singular"), ("02", "masculine plural"),
         ("03", "feminine singular"), ("04", "feminine plural")]
PT_GENDER = attr("g", "gender", [("m", "masculine"), ("f", "feminine")])
PT_NUMBER = attr("n", "number", [("s", "singular"), ("p", "plural")])


def portuguese():
    return [
        frame("$", "end mark"),
        frame("u", "separator"),
        frame("c", "conjunction"),
        frame("pn", "pronoun",
              [attr("t", "pronoun type", [("p", "personal"), ("ps", "possessive"),
                                          ("d", "demonstrative"), ("i", "interrogative"),
                                          ("q", "quantifier"), ("r", "object")]),
               PT_GENDER, PT_NUMBER,
               attr("01", "owner person", PT_PERSONS)],
              [("01", "possessive", [
                  rule("01", "masculine singular"),
                  rule("02", "masculine plural", [("", "s")]),
                  rule("03", "feminine singular", [("meu", "minha"), ("eu", "ua"), ("o", "a")]),
                  rule("04", "feminine plural", [("meu", "minhas"), ("eu", "uas"), ("o", "as")])]),
               ("02", "demonstrative", [
                   rule("01", "masculine singular"),
                   rule("02", "masculine plural", [("", "s")]),
                   rule("03", "feminine singular", [("e", "a"), ("o", "a")]),
                   rule("04", "feminine plural", [("e", "as"), ("o", "as")])])]),
        pt_verb("x", "auxiliary"),
        frame("n", "noun",
              [PT_GENDER, PT_NUMBER,
               attr("t", "noun type", EN_NOUN_TYPES),
               attr("a", "article", [("n", "none")])],
              # A noun has one gender: each form is conditioned on it, so that
              # a plural reads back under its own gender only.
              [("f", "form", [rule("01", "masculine singular", conditions=[("g", "m")]),
                              rule("02", "masculine plural", PT_PLURAL, [("g", "m")]),
                              rule("03", "feminine singular", conditions=[("g", "f")]),
                              rule("04", "feminine plural", PT_PLURAL, [("g", "f")])])]),
        frame("a", "adjective",
              [PT_GENDER, PT_NUMBER,
               attr("p", "placement", [("a", "before the noun")])],
              [("f", "form", [rule("01", "masculine singular"),
                              rule("02", "masculine plural", PT_PLURAL),
                              rule("03", "feminine singular", PT_FEMININE),
                              rule("04", "feminine plural", pt_feminine_plural()),
                              rule(">av", "adverb", PT_MENTE)])]),
        frame("at", "article", [PT_GENDER, PT_NUMBER],
              [("f", "form", [rule("01", "masculine singular"),
                              rule("02", "masculine plural", [("um", "uns"), ("o", "os")]),
                              rule("03", "feminine singular", [("um", "uma"), ("o", "a")]),
                              rule("04", "feminine plural", [("um", "umas"), ("o", "as")])])]),
        frame("av", "adverb"),
        pt_verb("v", "verb"),
        frame("p", "preposition"),
    ]


def render(frames):
    return "".join(fmt_frame(f) + "\n" for f in frames)


TARGETS = [(os.path.join(DATA, "en", "09.frm.txt"), english),
           (os.path.join(DATA, "pt", "16.frm.txt"), portuguese)]


def main(argv):
    check = "--check" in argv
    stale = 0
    for path, make in TARGETS:
        text = render(make())
        if check:
            try:
                with open(path, encoding="utf-8", newline="") as f:
                    if f.read() != text:
                        print(f"{path}: differs from make_paradigms.py; rerun it", file=sys.stderr)
                        stale = 1
            except FileNotFoundError:
                print(f"{path}: missing", file=sys.stderr)
                stale = 1
        else:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(text)
    return stale


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
