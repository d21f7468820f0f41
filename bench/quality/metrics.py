"""The two figures: corpus chrF and the share of English content words left
untranslated.

chrF is computed as the common reference tools do: character n-grams of
orders 1 to 6 with whitespace removed, matches counted over the whole corpus
for each order, an F-beta score (beta 2) for each order, and their average.

A content word is an English word that is not a function word, a number, an
acronym (all capitals), a mixed-case name (LibreOffice) or text inside code or
keys. It is left untranslated when the output of its paragraph holds it
unchanged while the human translation does not (a word the translator kept,
such as a product name or "menu", counts as translated).
"""
import collections
import html
import html.parser
import re

ORDER = 6
BETA = 2.0


def char_ngrams(text, n):
    chars = "".join(text.split())
    return collections.Counter(chars[i:i + n] for i in range(len(chars) - n + 1))


class ChrF:
    def __init__(self):
        self.match = [0] * ORDER
        self.hyp = [0] * ORDER
        self.ref = [0] * ORDER

    def add(self, hypothesis, reference):
        for n in range(1, ORDER + 1):
            h, r = char_ngrams(hypothesis, n), char_ngrams(reference, n)
            self.match[n - 1] += sum((h & r).values())
            self.hyp[n - 1] += sum(h.values())
            self.ref[n - 1] += sum(r.values())

    def score(self):
        b2 = BETA * BETA
        f, orders = 0.0, 0
        for n in range(ORDER):
            if not (self.hyp[n] and self.ref[n]):
                continue
            orders += 1
            p, r = self.match[n] / self.hyp[n], self.match[n] / self.ref[n]
            f += (1 + b2) * p * r / (b2 * p + r) if p + r else 0.0
        return 100.0 * f / orders if orders else 0.0


FUNCTION_WORDS = set("""
a an the this that these those some any no every each all both either neither other another such
what which who whom whose where when why how whether if then than because since while until unless
although though so as of to in on at by for with from into onto upon about above below over under
between among through during before after within without against along across behind beyond
around near off out up down via per and or but nor not also only just even too very more most less
least much many few several own same enough
i me my mine you your yours he him his she her hers it its we us our ours they them their theirs
myself yourself himself herself itself ourselves yourselves themselves
be is am are was were been being have has had having do does did done doing
will would shall should can could may might must
there here yes ok etc ie eg e g i e s t d ll re ve m
""".split())

WORD = re.compile(r"[A-Za-z]+(?:'[A-Za-z]+)*")
HIDDEN = {"code", "kbd", "samp", "var"}


class Words(html.parser.HTMLParser):
    """The words of an English paragraph, each marked when it stands in code."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.words = []
        self.hidden = 0

    def handle_starttag(self, tag, attrs):
        self.hidden += tag in HIDDEN

    def handle_endtag(self, tag):
        self.hidden -= tag in HIDDEN

    def handle_data(self, data):
        for m in WORD.finditer(data):
            self.words.append((m.group(0), self.hidden > 0))


def content_words(english_html):
    parser = Words()
    parser.feed(english_html)
    parser.close()
    out = []
    for word, hidden in parser.words:
        if hidden or len(word) < 2 or word.lower() in FUNCTION_WORDS:
            continue
        if word.isupper() or any(c.isupper() for c in word[1:]):
            continue  # an acronym or a name written in mixed case
        out.append(word)
    return out


def word_set(text):
    return {w.lower() for w in re.findall(r"[A-Za-zÀ-ÿ]+(?:'[A-Za-z]+)*", text)}


class Untranslated:
    def __init__(self):
        self.content = 0
        self.left = collections.Counter()

    def add(self, english_html, hypothesis, reference):
        kept, ref = word_set(hypothesis), word_set(reference)
        for word in content_words(english_html):
            self.content += 1
            w = word.lower()
            if w in kept and w not in ref:
                self.left[w] += 1

    def share(self):
        return 100.0 * sum(self.left.values()) / self.content if self.content else 0.0


def plain(text_html):
    """The text of an HTML fragment."""
    return re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]*>", "", text_html))).strip()
