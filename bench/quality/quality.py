#!/usr/bin/env python3
"""Translation quality on real help pages, run by hand (never by the tests).

    bench/quality/quality.py [--set dev|test|both] [--no-install] [--top N]

Builds the development and held-out sets on first use (corpus.py: Debian's
LibreOffice and GNOME help in English and Brazilian Portuguese, unpacked into
the cache folder), installs the build (scripts/install.sh BUILD INSTALL) into a
registry and runtime folder of its own, translates the English paragraphs
through the installed server in batches (one page of <p> paragraphs each) and
prints corpus chrF and the share of English content words left untranslated,
with the most frequent of them. Tune on the development set only; the held-out
set is there to check that what helped was no fit to it.

Each run writes its translations to CACHE/out/SET.tsv (page, English,
output, reference) for reading.
"""
import argparse
import concurrent.futures

import html.parser
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import corpus  # noqa: E402
import metrics  # noqa: E402

BATCH = 100


class Paragraphs(html.parser.HTMLParser):
    """The text of each numbered <p> of a translated batch."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = {}
        self.current = None

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            ident = dict(attrs).get("id", "")
            self.current = int(ident[1:]) if ident[:1] == "q" and ident[1:].isdigit() else None
            if self.current is not None:
                self.text.setdefault(self.current, [])

    def handle_endtag(self, tag):
        if tag == "p":
            self.current = None

    def handle_data(self, data):
        if self.current is not None:
            self.text[self.current].append(data)


class Translator:
    def __init__(self, install, env):
        self.program = os.path.join(install, "bin", "nolvex-translate")
        self.env = env
        self.failed = 0

    def run(self, paragraphs):
        page = "<html><body>\n" + "".join(f'<p id="q{i}">{p}</p>\n' for i, p in enumerate(paragraphs))
        page += "</body></html>\n"
        data = page.encode("cp1252", errors="xmlcharrefreplace")
        r = subprocess.run([self.program, "--from", "09", "--to", "16"], input=data,
                           capture_output=True, env=self.env)
        if r.returncode != 0:
            return None
        parser = Paragraphs()
        parser.feed(r.stdout.decode("cp1252", errors="replace"))
        parser.close()
        if len(parser.text) != len(paragraphs):
            return None
        return [" ".join("".join(parser.text[i]).split()) for i in range(len(paragraphs))]

    def translate(self, paragraphs):
        """Translations in order; a batch the server fails on is halved until
        the failing paragraphs stand alone, and those come out empty."""
        out = self.run(paragraphs)
        if out is not None:
            return out
        if len(paragraphs) == 1:
            self.failed += 1
            print(f"quality: no translation of: {paragraphs[0]}", file=sys.stderr)
            return [""]
        half = len(paragraphs) // 2
        return self.translate(paragraphs[:half]) + self.translate(paragraphs[half:])


def environment(cache):
    """A registry and runtime folder of the benchmark's own, so that no other
    installation's server answers."""
    env = dict(os.environ)
    root, runtime = os.path.join(cache, "run", "registry"), os.path.join(cache, "run", "runtime")
    os.makedirs(root, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.chmod(runtime, 0o700)
    env.update(NOLVEX_PLATFORM_ROOT=root, XDG_RUNTIME_DIR=runtime, NOLVEX_OFFLINE="1")
    return env


def self_translations(folders):
    """English words whose first translation in a class is the word itself, read
    from the pair files the dictionary was built from."""
    first, same = set(), set()
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".pairs"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for line in f:
                    cols = line.rstrip("\n").split("\t")
                    cols = [c for c in cols if c]
                    if line.startswith("#") or len(cols) < 3:
                        continue
                    en, cls, pt = cols[0].replace("*", ""), cols[1], cols[2].replace("*", "")
                    if (en, cls) in first or cls.startswith("+"):
                        continue
                    first.add((en, cls))
                    if en.lower() == pt.lower() and " " not in en:
                        same.add(en.lower())
    return frozenset(same)


def measure(name, rows, translator, jobs, cache, same):
    english = [row[2] for row in rows]
    batches = [english[i:i + BATCH] for i in range(0, len(english), BATCH)]
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        outputs = [t for batch in pool.map(translator.translate, batches) for t in batch]
    chrf, left = metrics.ChrF(), metrics.Untranslated(same)
    out_dir = os.path.join(cache, "out")
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, name + ".tsv"), "w", encoding="utf-8") as f:
        for (_, page, en, ref), hyp in zip(rows, outputs):
            chrf.add(hyp, ref)
            left.add(en, hyp, ref)
            f.write(f"{page}\t{en}\t{hyp}\t{ref}\n")
    return chrf.score(), left


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--set", choices=["dev", "test", "both"], default="dev")
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    ap.add_argument("--install", default=os.path.join(REPO, "install"))
    ap.add_argument("--cache", help="default: BUILD/quality")
    ap.add_argument("--data", default=os.path.join(REPO, "data"), help="the data the installation was built from")
    ap.add_argument("--no-install", action="store_true", help="use the installation as it is")
    ap.add_argument("--top", type=int, default=50)
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = ap.parse_args()
    cache = os.path.abspath(args.cache or os.path.join(args.build, "quality"))
    env = environment(cache)
    if not args.no_install:
        subprocess.run([os.path.join(REPO, "scripts", "install.sh"), args.build, args.install],
                       check=True, env=env, stdout=subprocess.DEVNULL)
    translator = Translator(os.path.abspath(args.install), env)
    same = self_translations([os.path.join(args.data, "enpt"),
                              os.path.join(args.build, "data", "import", "enpt")])
    names = ["dev", "test"] if args.set == "both" else [args.set]
    results = []
    for name in names:
        rows = corpus.load(cache, name)
        start = time.monotonic()
        score, left = measure(name, rows, translator, args.jobs, cache, same)
        results.append((name, len(rows), score, left, time.monotonic() - start))
    print(f"{'set':6}{'pairs':>7}{'chrF':>8}{'untranslated':>14}{'+ to itself':>14}  content words  seconds")
    for name, n, score, left, seconds in results:
        print(f"{name:6}{n:7}{score:8.2f}{left.share():13.2f} %{left.share(left.kept):12.2f} %"
              f"  {left.content:13}  {seconds:7.0f}")
    print("(+ to itself: the words the dictionary translates to themselves, such as mouse or layout,"
          " where the human translation has another word)")
    if translator.failed:
        print(f"paragraphs the server failed on: {translator.failed}")
    for name, _, _, left, _ in results:
        print(f"\nmost frequent untranslated words ({name}):")
        common = left.left.most_common(args.top)
        width = max((len(w) for w, _ in common), default=0)
        for i in range(0, len(common), 5):
            print("  " + "  ".join(f"{w:{width}} {c:4}" for w, c in common[i:i + 5]))


if __name__ == "__main__":
    main()
