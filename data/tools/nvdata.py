"""Readers for the language data sources: the paradigm text (.frm.txt), the entry
lines (.lex) and the bilingual pair lines (.pairs). They follow the dictionary
service's own reading rules (list texts split at top-level commas, first
matching rewrite wins, un-inflection table longest ending first), so what
passes here reads the same way when the data is compiled.
"""
import os

CP = "cp1252"


class DataError(Exception):
    def __init__(self, where, message):
        super().__init__(f"{where}: {message}")
        self.where = where
        self.message = message


# ------------------------------------------------------------ list texts

def split_list(text):
    """A parenthesised list text into its top-level items; "" gives none."""
    if text == "":
        return []
    if not (text.startswith("(") and text.endswith(")")) or len(text) < 2:
        raise ValueError(f"not a list text: {text[:40]!r}")
    items, depth, cur = [], 0, []
    for ch in text[1:-1]:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            items.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
    items.append("".join(cur))
    return items


def balanced(text):
    depth = 0
    for ch in text:
        depth += ch == "("
        depth -= ch == ")"
        if depth < 0:
            return False
    return depth == 0


def format_list(items):
    return "(" + ",".join(items) + ")" if items else ""


# ------------------------------------------------------------ meta frames

class Rule:
    def __init__(self, name, desc, conditions, rewrites):
        self.name, self.desc = name, desc
        self.conditions = conditions      # [(attr text, value text)]
        self.rewrites = rewrites          # [(pattern, replacement)]


def _position(items, name, key):
    """Index of the first item whose key is `name`; -1 when none is."""
    for i, item in enumerate(items):
        if key(item) == name:
            return i
    return -1


class MetaFrame:
    def __init__(self, index, name, desc):
        self.index, self.name, self.desc = index, name, desc
        self.attributes = []              # [(name, desc, default, [(value, desc, default)])]
        self.inflections = []             # [(name, desc, [Rule])]
        self.uninfl = []                  # [(infl, rule, inflected ending, base ending)]

    def attribute(self, name):
        return _position(self.attributes, name, lambda a: a[0])

    def value(self, attribute, name):
        if attribute < 0:
            return -1
        return _position(self.attributes[attribute][3], name, lambda v: v[0])

    def inflection(self, name):
        return _position(self.inflections, name, lambda inf: inf[0])

    def rule(self, inflection, name):
        if inflection < 0:
            return -1
        return _position(self.inflections[inflection][2], name, lambda r: r.name)

    def pairs(self):
        for i, inf in enumerate(self.inflections):
            for j, r in enumerate(inf[2]):
                yield i, j, inf[0], r

    @staticmethod
    def apply_rewrites(word, rewrites):
        if word == "":
            return word
        for pattern, replacement in rewrites:
            if word.endswith(pattern):
                return word[:len(word) - len(pattern)] + replacement
        return word

    def inflect(self, word, inflection, rule):
        return self.apply_rewrites(word, self.inflections[inflection][2][rule].rewrites)

    def match_conditions(self, inflection, rule, attrs):
        """attrs: {attribute name: value name or None}."""
        for cond_attr, cond_value in self.inflections[inflection][2][rule].conditions:
            negated = cond_attr.startswith("~")
            name = cond_attr[1:] if negated else cond_attr
            present = name in attrs
            if not negated:
                if not present or (cond_value and attrs[name] != cond_value):
                    return False
            elif present and (not cond_value or attrs[name] == cond_value):
                return False
        return True

    def build_uninflection(self):
        table = []
        for i, j, _, r in self.pairs():
            for pattern, replacement in r.rewrites:
                table.append((i, j, replacement, pattern))
        for p in range(len(table) - 1):
            best, best_len = -1, -1
            for q in range(p + 1, len(table)):
                if len(table[q][2]) > best_len:
                    best, best_len = q, len(table[q][2])
            if best_len > len(table[p][2]):
                table[p], table[best] = table[best], table[p]
        self.uninfl = table

    def uninflect(self, word):
        """Base-form candidates with (inflection, rule), in table order."""
        out = []
        folded = word.upper()
        for i, j, inflected, base in self.uninfl:
            if inflected == "":
                pos = len(word)
            elif folded.endswith(inflected.upper()) and len(inflected) <= len(word):
                pos = len(word) - len(inflected)
            else:
                continue
            cand = base if pos == 0 else word[:pos] + base
            if len(word) > 1 and word.isupper():
                cand = cand.upper()
            out.append((cand, i, j))
        return out


def _require(cond, where, message):
    if not cond:
        raise DataError(where, message)


def _check_name(text, where, what):
    _require(all(c not in text for c in ",()\n\r\t"), where, f"{what} {text!r} holds a reserved character")


def parse_meta_line(line, index, where):
    try:
        items = split_list(line)
    except ValueError as e:
        raise DataError(where, str(e))
    _require(len(items) == 4, where, f"a meta frame has 4 items, this line has {len(items)}")
    mf = MetaFrame(index, items[0], items[1])
    _require(mf.name != "", where, "empty meta-frame name")
    try:
        attrs = split_list(items[2])
        _require(len(attrs) % 3 == 0, where, "attribute list is not made of triples")
        for k in range(0, len(attrs), 3):
            name, desc, values = attrs[k:k + 3]
            default = name.startswith("*")
            name = name[1:] if default else name
            _require(name != "", where, "empty attribute name")
            _require(mf.attribute(name) < 0, where, f"attribute {name!r} twice")
            vals = split_list(values)
            _require(len(vals) % 2 == 0, where, f"values of {name!r} are not pairs")
            vlist = []
            for m in range(0, len(vals), 2):
                vn, vd = vals[m:m + 2]
                vdef = vn.startswith("*")
                vn = vn[1:] if vdef else vn
                _require(vn != "", where, f"empty value name in {name!r}")
                _require(all(v[0] != vn for v in vlist), where, f"value {vn!r} of {name!r} twice")
                vlist.append((vn, vd, vdef))
            mf.attributes.append((name, desc, default, vlist))
        infls = split_list(items[3])
        _require(len(infls) % 3 == 0, where, "inflection list is not made of triples")
        for k in range(0, len(infls), 3):
            iname, idesc, rules = infls[k:k + 3]
            _require(mf.inflection(iname) < 0, where, f"inflection {iname!r} twice")
            rl = split_list(rules)
            _require(len(rl) % 4 == 0, where, f"rules of {iname!r} are not quadruples")
            rlist = []
            for m in range(0, len(rl), 4):
                rn, rd, conds, rws = rl[m:m + 4]
                _require(all(r.name != rn for r in rlist), where, f"rule {rn!r} of {iname!r} twice")
                c = split_list(conds)
                w = split_list(rws)
                _require(len(c) % 2 == 0, where, f"conditions of {iname}/{rn} are not pairs")
                _require(len(w) % 2 == 0, where, f"rewrites of {iname}/{rn} are not pairs")
                rlist.append(Rule(rn, rd, [(c[x], c[x + 1]) for x in range(0, len(c), 2)],
                                  [(w[x], w[x + 1]) for x in range(0, len(w), 2)]))
            mf.inflections.append((iname, idesc, rlist))
    except ValueError as e:
        raise DataError(where, str(e))
    # Conditions must name what the meta frame has: the reader resolves them
    # silently to -1 and the rule would then never apply.
    for i, j, iname, r in mf.pairs():
        for ca, cv in r.conditions:
            a = mf.attribute(ca.lstrip("~"))
            _require(a >= 0, where, f"rule {iname}/{r.name}: condition on unknown attribute {ca!r}")
            _require(cv == "" or mf.value(a, cv) >= 0, where,
                     f"rule {iname}/{r.name}: condition on unknown value {cv!r}")
    mf.build_uninflection()
    return mf


class Paradigm:
    def __init__(self, path, text=None):
        self.path = path
        if text is None:
            with open(path, encoding="utf-8", newline="") as f:
                text = f.read()
        _require("\r" not in text, path, "carriage return in the paradigm text")
        _require(text.endswith("\n"), path, "the last line has no line feed")
        lines = text[:-1].split("\n")
        self.frames = []
        for n, line in enumerate(lines, 1):
            where = f"{path}:{n}"
            _require(line != "", where, "empty line")
            _require(balanced(line), where, "unbalanced parentheses")
            try:
                line.encode(CP)
            except UnicodeEncodeError:
                raise DataError(where, "character outside Windows-1252")
            self.frames.append(parse_meta_line(line, len(self.frames), where))

    def find(self, name):
        for mf in self.frames:
            if mf.name == name:
                return mf
        return None


# ------------------------------------------------------------ entries

def plain_key(key):
    """The key without its split marks; a lone "*" is a key of its own."""
    return key.replace("*", "") if len(key) > 1 else key


class Frame:
    def __init__(self, meta, where):
        self.meta = meta                  # MetaFrame
        self.where = where
        self.attrs = {}                   # attribute name -> value name, or "*text"
        self.forms = []                   # [(inflection name, rule name, form)]
        self.translations = []            # [text]
        self.sources = []                 # where each translation was given

    def attr_pairs(self):
        return {k: (None if v.startswith("*") else v) for k, v in self.attrs.items()}

    def stored(self, inflection, rule):
        for i, r, f in self.forms:
            if i == inflection and r == rule:
                return f
        return None

    def make_form(self, key, i, j):
        """The regular form of (i, j) for this frame, or None when its conditions fail."""
        if not self.meta.match_conditions(i, j, self.attr_pairs()):
            return None
        return self.meta.inflect(key, i, j)

    def form(self, key, i, j):
        inf = self.meta.inflections[i]
        s = self.stored(inf[0], inf[2][j].name)
        if s is not None:
            return s
        f = self.make_form(key, i, j)
        return key if f is None else f

    def text(self):
        a = []
        for k, v in self.attrs.items():
            a += [k, v]
        f = []
        for i, r, x in self.forms:
            f += [i, r, x]
        t = []
        for x in self.translations:
            t += [x, ""]
        return "(" + ",".join([self.meta.name, format_list(a), format_list(f), format_list(t)]) + ")"


class Entry:
    def __init__(self, key, where):
        self.key = key                    # the marked key
        self.where = where
        self.frames = []

    @property
    def plain(self):
        return plain_key(self.key)

    def frames_named(self, name):
        return [f for f in self.frames if f.meta.name == name]

    def text(self):
        return "(," + self.key + "," + ",".join(f.text() for f in self.frames) + ")"


def parse_frame(text, paradigm, where):
    try:
        items = split_list(text)
    except ValueError as e:
        raise DataError(where, str(e))
    _require(len(items) == 4, where, f"a frame has 4 items, this one has {len(items)}")
    meta = paradigm.find(items[0])
    _require(meta is not None, where, f"no meta frame {items[0]!r} in {os.path.basename(paradigm.path)}")
    fr = Frame(meta, where)
    try:
        a = split_list(items[1])
        _require(len(a) % 2 == 0, where, "attributes are not pairs")
        for k in range(0, len(a), 2):
            name, value = a[k], a[k + 1]
            ai = meta.attribute(name)
            _require(ai >= 0, where, f"meta frame {meta.name!r} has no attribute {name!r}")
            _require(name not in fr.attrs, where, f"attribute {name!r} twice")
            _require(value != "", where, f"attribute {name!r} without value")
            if not value.startswith("*"):
                _require(meta.value(ai, value) >= 0, where,
                         f"attribute {name!r} of {meta.name!r} has no value {value!r}")
            fr.attrs[name] = value
        f = split_list(items[2])
        _require(len(f) % 3 == 0, where, "forms are not triples")
        for k in range(0, len(f), 3):
            iname, rname, form = f[k:k + 3]
            ii = meta.inflection(iname)
            _require(ii >= 0, where, f"meta frame {meta.name!r} has no inflection {iname!r}")
            _require(meta.rule(ii, rname) >= 0, where, f"inflection {iname!r} has no rule {rname!r}")
            _require(form != "", where, f"empty form for {iname}/{rname}")
            _require(fr.stored(iname, rname) is None, where, f"form {iname}/{rname} twice")
            fr.forms.append((iname, rname, form))
        t = split_list(items[3])
        _require(len(t) % 2 == 0, where, "translations are not pairs")
        for k in range(0, len(t), 2):
            _require(t[k].strip() != "", where, "empty translation")
            _require(t[k + 1] == "", where, "translation conditions are not used in the shipped data")
            fr.translations.append(t[k])
            fr.sources.append(where)
    except ValueError as e:
        raise DataError(where, str(e))
    return fr


def parse_attrs(text, meta, where):
    out = {}
    if text in ("", "-"):
        return out
    for item in text.split():
        _require("=" in item, where, f"attribute {item!r} is not name=value")
        name, value = item.split("=", 1)
        ai = meta.attribute(name)
        _require(ai >= 0, where, f"meta frame {meta.name!r} has no attribute {name!r}")
        _require(value.startswith("*") or meta.value(ai, value) >= 0, where,
                 f"attribute {name!r} of {meta.name!r} has no value {value!r}")
        _require(name not in out, where, f"attribute {name!r} twice")
        out[name] = value
    return out


class PairLine:
    """A pair line as the English side took it. `first` is the (translation,
    where) that the English word and class already had, `repeats` where the
    line's own translation was given before; both None for a line that wins."""

    def __init__(self, where, key, cls, translation, further, first, repeats):
        self.where, self.key, self.cls, self.translation = where, key, cls, translation
        self.further = further            # marked "+CLASS": a further translation on purpose
        self.first, self.repeats = first, repeats


class Lexicon:
    """The entries of one direction, keyed by plain key, in source order."""

    def __init__(self, paradigm):
        self.paradigm = paradigm
        self.entries = {}
        self.order = []
        self.pair_lines = []              # [PairLine], for the English side

    def entry(self, key, where, create=True):
        plain = plain_key(key)
        e = self.entries.get(plain)
        if e is None and create:
            e = Entry(key, where)
            self.entries[plain] = e
            self.order.append(plain)
        elif e is not None and "*" in key and len(key) > 1 and e.key != key:
            raise DataError(where, f"key {plain!r} marked differently: {e.key!r} and {key!r}")
        return e

    def add_translation(self, key, meta_name, attrs, translation, where):
        e = self.entry(key, where)
        for f in e.frames:
            if f.meta.name == meta_name:
                for name, value in attrs.items():
                    _require(f.attrs.get(name, value) == value, where,
                             f"{key!r} ({meta_name}): {name}={value} against {name}={f.attrs.get(name)} of {f.where}")
                    f.attrs[name] = value
                if translation not in f.translations:
                    f.translations.append(translation)
                    f.sources.append(where)
                return f
        meta = self.paradigm.find(meta_name)
        _require(meta is not None, where, f"no meta frame {meta_name!r}")
        f = Frame(meta, where)
        f.attrs.update(attrs)
        f.translations.append(translation)
        f.sources.append(where)
        e.frames.append(f)
        return f

    def given(self, key, meta_name, translation):
        """For the frame of `meta_name` of `key`: its first translation with where
        it was given, and where `translation` was given (None if it was not);
        (None, None) while the frame has no translation."""
        e = self.entries.get(plain_key(key))
        for f in e.frames if e else []:
            if f.meta.name == meta_name and f.translations:
                t = f.translations
                repeats = f.sources[t.index(translation)] if translation in t else None
                return (t[0], f.sources[0]), repeats
        return None, None


def check_key(key, where):
    _require(key != "" and key == key.strip(), where, f"key {key!r} is empty or has outer blanks")
    _require("  " not in key and "\t" not in key, where, f"key {key!r} has doubled blanks or a tab")
    if len(key) > 1:
        _require(not any(c in key for c in ",()"), where, f"key {key!r} holds ',' '(' or ')'")
    try:
        key.encode(CP)
    except UnicodeEncodeError:
        raise DataError(where, f"key {key!r} has a character outside Windows-1252")


def _data_lines(path):
    """(where, line) for each line of a data file that is neither blank nor a comment."""
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = f"{path}:{n}"
            if line.strip() == "" or line.startswith("#"):
                continue
            _require("\r" not in line, where, "carriage return")
            yield where, line


def read_lex(path, lexicon, seen_keys):
    """Entry lines: KEY TAB FRAME. Frames of one key stand on consecutive lines."""
    last = None
    for where, line in _data_lines(path):
        _require("\t" in line, where, "no tab between key and frame")
        key, frame_text = line.split("\t", 1)
        frame_text = frame_text.strip("\t")
        check_key(key, where)
        try:
            frame_text.encode(CP)
        except UnicodeEncodeError:
            raise DataError(where, "character outside Windows-1252")
        plain = plain_key(key)
        if plain != last:
            first = seen_keys.get(plain)
            _require(first is None or not first.startswith(path + ":"), where,
                     f"key {plain!r} again in this file (first at {first}): keep its frames together")
            seen_keys[plain] = where
            last = plain
        e = lexicon.entry(key, where)
        fr = parse_frame(frame_text, lexicon.paradigm, where)
        e.frames.append(fr)


def read_pairs(path, en, pt):
    """Pair lines: EN TAB [+]CLASS TAB PT [TAB PT-ATTRS [TAB EN-ATTRS]]; "+" marks a
    further translation of a word and class that has one already."""
    for where, line in _data_lines(path):
        cols = [c for c in line.split("\t") if c != ""]
        _require(3 <= len(cols) <= 5, where, f"{len(cols)} columns; a pair line has 3 to 5")
        cols += ["-"] * (5 - len(cols))
        ekey, cls, pkey, pattrs, eattrs = cols
        further = cls.startswith("+")
        cls = cls[1:] if further else cls
        check_key(ekey, where)
        check_key(plain_key(pkey), where)
        emeta, pmeta = en.paradigm.find(cls), pt.paradigm.find(cls)
        _require(emeta is not None and pmeta is not None, where, f"class {cls!r} is not in both paradigms")
        pa = parse_attrs(pattrs, pmeta, where)
        ea = parse_attrs(eattrs, emeta, where)
        plain_pt = plain_key(pkey)
        plain_en = plain_key(ekey)
        first, repeats = en.given(ekey, cls, plain_pt)
        en.pair_lines.append(PairLine(where, plain_en, cls, plain_pt, further, first, repeats))
        en.add_translation(ekey, cls, ea, plain_pt, where)
        pt.add_translation(pkey, cls, pa, plain_en, where)


def load(data_dir):
    """The two directions built from every source under data_dir."""
    en_par = Paradigm(os.path.join(data_dir, "en", "09.frm.txt"))
    pt_par = Paradigm(os.path.join(data_dir, "pt", "16.frm.txt"))
    en, pt = Lexicon(en_par), Lexicon(pt_par)
    for lang, lex in (("en", en), ("pt", pt)):
        seen = {}
        folder = os.path.join(data_dir, lang)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".lex"):
                read_lex(os.path.join(folder, name), lex, seen)
    folder = os.path.join(data_dir, "enpt")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".pairs"):
                read_pairs(os.path.join(folder, name), en, pt)
    return en, pt
