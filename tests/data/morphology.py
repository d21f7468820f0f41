#!/usr/bin/env python3
"""Morphology tables over the data sources, read the way the dictionary
service reads them: English forms find their base (by the un-inflection
tables or through a stored irregular form), Portuguese entries give the form
asked for by (inflection, rule).
"""
import os
import sys


def lookup(lex, word):
    """(key, meta-frame name, inflection name, rule name) readings of a word."""
    out = []
    e = lex.entries.get(word)
    if e is not None:
        out += [(word, f.meta.name, None, None) for f in e.frames]
    for key in lex.order:
        for f in lex.entries[key].frames:
            for i, r, form in f.forms:
                if form == word:
                    out.append((key, f.meta.name, i, r))
    for mf in lex.paradigm.frames:
        for cand, i, j in mf.uninflect(word):
            # The candidate and its case variants, each compared with the word
            # written in the variant's case.
            for variant in dict.fromkeys([cand, cand.lower(), cand.capitalize()]):
                e = lex.entries.get(variant)
                if e is None:
                    continue
                written = word.lower() if variant.islower() else word
                for f in e.frames_named(mf.name):
                    if f.form(variant, i, j) == written:
                        out.append((cand, mf.name, mf.inflections[i][0], mf.inflections[i][2][j].name))
    return out


def form(lex, key, meta, infl, rule):
    e = lex.entries[key]
    f = e.frames_named(meta)[0]
    i = f.meta.inflection(infl)
    j = f.meta.rule(i, rule)
    if i < 0 or j < 0:
        raise KeyError(f"{meta} has no {infl}/{rule}")
    return f.form(key, i, j)


# English word -> (base, meta frame, inflection, rule) that must be among its readings.
EN_UNINFLECT = [
    ("houses", "house", "n", "f", "02"), ("cities", "city", "n", "f", "02"),
    ("boxes", "box", "n", "f", "02"), ("days", "day", "n", "f", "02"),
    ("children", "child", "n", "f", "02"), ("women", "woman", "n", "f", "02"),
    ("people", "person", "n", "f", "02"), ("dog's", "dog", "n", "f", "03"),
    ("dogs'", "dog", "n", "f", "04"), ("went", "go", "v", "pt", "01"),
    ("gone", "go", "v", "pp", "01"), ("goes", "go", "v", "p", "03"),
    ("stopped", "stop", "v", "pt", "01"), ("stopping", "stop", "v", "g", "01"),
    ("walked", "walk", "v", "pt", "01"), ("tried", "try", "v", "pt", "01"),
    ("making", "make", "v", "g", "01"), ("dying", "die", "v", "g", "01"),
    ("agreed", "agree", "v", "pt", "01"), ("played", "play", "v", "p" + "t", "01"),
    ("watches", "watch", "v", "p", "03"), ("is", "be", "x", "p", "03"),
    ("were", "be", "x", "pt", "02"), ("could", "can", "x", "pt", "01"),
    ("bigger", "big", "a", "cp", "01"), ("biggest", "big", "a", "cp", "02"),
    ("better", "good", "a", "cp", "01"), ("happier", "happy", "a", "cp", "01"),
    ("nicer", "nice", "a", "cp", "01"), ("quickly", "quick", "a", "f", ">av"),
    ("happily", "happy", "a", "f", ">av"), ("simply", "simple", "a", "f", ">av"),
    ("HOUSES", "HOUSE", "n", "f", "02"),
]
# Words that must not read as a form of these bases.
EN_NOT = [("liver", "live"), ("beautifuler", "beautiful"), ("helpped", "help"), ("bus", "bu")]

PT_FORMS = [
    # regular verbs of each conjugation
    ("falar", "v", "01", "01", "falo"), ("falar", "v", "02", "03", "falou"),
    ("falar", "v", "03", "04", "falávamos"), ("falar", "v", "05", "06", "falarão"),
    ("falar", "v", "07", "03", "fale"), ("falar", "v", "11", "00", "falar"),
    ("falar", "v", "13", "04", "faladas"), ("falar", "v", "14", "00", "falando"),
    ("comer", "v", "02", "03", "comeu"), ("comer", "v", "06", "04", "comeríamos"),
    ("comer", "v", "08", "01", "comesse"), ("vender", "v", "04", "04", "vendêramos"),
    ("discutir", "v", "01", "04", "discutimos"), ("discutir", "v", "03", "04", "discutíamos"),
    ("discutir", "v", "08", "04", "discutíssemos"), ("discutir", "v", "10", "03", "discuta"),
    # spelling changes
    ("ficar", "v", "02", "01", "fiquei"), ("ficar", "v", "07", "06", "fiquem"),
    ("começar", "v", "02", "01", "comecei"), ("começar", "v", "02", "03", "começou"),
    ("chegar", "v", "02", "01", "cheguei"), ("chegar", "v", "15", "03", "chegue"),
    ("conhecer", "v", "01", "01", "conheço"), ("conhecer", "v", "01", "03", "conhece"),
    ("proteger", "v", "07", "03", "proteja"), ("dirigir", "v", "01", "01", "dirijo"),
    ("seguir", "v", "01", "01", "sigo"), ("seguir", "v", "01", "03", "segue"),
    ("conseguir", "v", "07", "01", "consiga"), ("preferir", "v", "07", "01", "prefira"),
    ("dormir", "v", "01", "01", "durmo"), ("pedir", "v", "01", "01", "peço"),
    ("incluir", "v", "02", "01", "incluí"), ("incluir", "v", "01", "03", "inclui"),
    ("sair", "v", "01", "01", "saio"), ("cair", "v", "13", "00", "caído"),
    ("nomear", "v", "01", "01", "nomeio"), ("produzir", "v", "01", "03", "produz"),
    # irregular verbs
    ("ser", "v", "01", "03", "é"), ("ser", "v", "03", "01", "era"), ("ser", "x", "02", "06", "foram"),
    ("estar", "x", "01", "01", "estou"), ("estar", "v", "10", "03", "esteja"),
    ("ter", "x", "03", "01", "tinha"), ("ter", "x", "01", "06", "têm"),
    ("haver", "v", "01", "03", "há"), ("ir", "v", "01", "01", "vou"), ("ir", "x", "01", "03", "vai"),
    ("ir", "v", "05", "01", "irei"), ("vir", "v", "02", "03", "veio"),
    ("poder", "x", "02", "03", "pôde"), ("fazer", "v", "13", "01", "feita"),
    ("fazer", "v", "05", "01", "farei"), ("dizer", "v", "02", "01", "disse"),
    ("dar", "v", "07", "06", "deem"), ("ver", "v", "01", "06", "veem"), ("ver", "v", "13", "00", "visto"),
    ("saber", "v", "01", "01", "sei"), ("querer", "v", "08", "01", "quisesse"),
    ("pôr", "v", "02", "03", "pôs"), ("pôr", "v", "14", "00", "pondo"), ("propor", "v", "01", "03", "propõe"),
    ("trazer", "v", "02", "01", "trouxe"), ("ler", "v", "01", "03", "lê"), ("crer", "v", "01", "01", "creio"),
    ("ouvir", "v", "01", "01", "ouço"), ("abrir", "v", "13", "00", "aberto"),
    ("conter", "v", "01", "03", "contém"), ("manter", "v", "01", "01", "mantenho"),
    # nouns, adjectives, articles, pronouns
    ("alemão", "a", "f", "02", "alemães"), ("alemão", "a", "f", "03", "alemã"),
    ("alemão", "a", "f", "04", "alemãs"), ("feliz", "a", "f", "02", "felizes"),
    ("feliz", "a", "f", "03", "feliz"), ("azul", "a", "f", "02", "azuis"),
    ("bom", "a", "f", "03", "boa"), ("português", "a", "f", "04", "portuguesas"),
    ("europeu", "a", "f", "03", "europeia"), ("possível", "a", "f", "02", "possíveis"),
    ("fácil", "a", "f", "02", "fáceis"), ("rápido", "a", "f", ">av", "rapidamente"),
    ("feliz", "a", "f", ">av", "felizmente"), ("fácil", "a", "f", ">av", "facilmente"),
    ("periódico", "a", "f", ">av", "periodicamente"), ("idêntico", "a", "f", ">av", "identicamente"),
    ("casa", "n", "f", "04", "casas"), ("casa", "n", "f", "03", "casa"),
    ("cidade", "n", "f", "04", "cidades"), ("ação", "n", "f", "04", "ações"),
    ("animal", "n", "f", "02", "animais"), ("papel", "n", "f", "02", "papéis"),
    ("homem", "n", "f", "02", "homens"), ("mês", "n", "f", "02", "meses"),
    ("ônibus", "n", "f", "02", "ônibus"), ("pão", "n", "f", "02", "pães"),
    ("mulher", "n", "f", "04", "mulheres"), ("luz", "n", "f", "04", "luzes"),
    ("o", "at", "f", "02", "os"), ("o", "at", "f", "03", "a"), ("um", "at", "f", "04", "umas"),
    ("meu", "pn", "01", "03", "minha"), ("seu", "pn", "01", "04", "suas"),
    ("este", "pn", "02", "03", "esta"), ("aquele", "pn", "02", "04", "aquelas"),
    ("três", "a", "f", "04", "três"), ("dois", "a", "f", "03", "duas"),
]


def main(argv):
    data_dir = argv[0]
    sys.path.insert(0, os.path.join(data_dir, "tools"))
    sys.dont_write_bytecode = True
    import nvdata
    en, pt = nvdata.load(data_dir)
    failures = []
    for word, base, meta, infl, rule in EN_UNINFLECT:
        readings = lookup(en, word)
        if (base, meta, infl, rule) not in readings:
            failures.append(f"{word}: no reading {base} {meta} {infl}/{rule}; got {readings}")
    for word, base in EN_NOT:
        if any(k == base for k, _, i, _ in lookup(en, word) if i is not None):
            failures.append(f"{word} must not read as a form of {base}")
    for key, meta, infl, rule, want in PT_FORMS:
        try:
            got = form(pt, key, meta, infl, rule)
        except (KeyError, IndexError) as e:
            got = f"<{e}>"
        if got != want:
            failures.append(f"{key} ({meta}) {infl}/{rule}: {got}, want {want}")
    for f in failures:
        print("FAIL", f)
    total = len(EN_UNINFLECT) + len(EN_NOT) + len(PT_FORMS)
    print(f"{total - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
