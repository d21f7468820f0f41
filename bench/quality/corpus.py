"""The development and held-out sets: English help paragraphs with their
Brazilian Portuguese translation, taken from Debian packages that ship both.

Pages are paired by file name and paragraphs by position within a page; a pair
is kept only when both sides have the same inline-markup skeleton, so that a
page whose translation added, dropped or moved a paragraph yields nothing
misaligned. The English side keeps its inline markup, mapped onto the HTML a
web page would use (menu labels in <b>, keys in <kbd>, commands in <code>), so
the benchmark translates what the system meets on real pages; the reference is
plain text.

The split is by page and fixed: pages are ordered by a hash of their name and
filled into the development set, then the held-out set, up to a quota per
source. Nothing here is committed: the packages are downloaded and unpacked
into the cache folder (nothing is installed on the system).
"""
import hashlib
import html
import html.parser
import os
import re
import subprocess
import xml.etree.ElementTree as ET

LIBREOFFICE = ["libreoffice-help-en-us", "libreoffice-help-pt-br"]
# GNOME applications whose packages ship both help/C and help/pt_BR pages.
GNOME = [
    "evince-common", "gedit-common", "gnome-terminal-data", "eog", "file-roller", "baobab",
    "brasero-common", "cheese-common", "epiphany-browser-data", "gnome-boxes", "gnome-calculator",
    "gnome-chess", "gnome-clocks", "gnome-logs", "gnome-mines", "gnome-music", "gnome-sudoku",
    "gnome-system-monitor", "orca", "seahorse", "simple-scan", "totem-common", "zenity-common",
]
# Never development material: their results must stay a fair test.
FORBIDDEN = ("gnome-user-docs", "debian-handbook", "gnucash", "vlc", "evolution", "nautilus",
             "gnome-control-center")

# Paragraphs per source in each set.
QUOTA = {"libreoffice": {"dev": 1500, "test": 1500}, "gnome": {"dev": 1000, "test": 1000}}
FORMAT = 1  # bump when extraction changes, so that old caches are rebuilt


def log(message):
    print(f"quality: {message}", flush=True)


# --- fetching ------------------------------------------------------------------

def installed(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return r.returncode == 0 and "install ok installed" in r.stdout


def unpack(packages, cache):
    """A root folder per package holding its files: the system's when the
    package is installed, else the package unpacked under the cache."""
    for p in packages:
        assert not any(f in p for f in FORBIDDEN), p
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    roots = {}
    missing = []
    for p in packages:
        root = os.path.join(cache, "root", p)
        if installed(p):
            roots[p] = "/"
        elif os.path.isdir(root):
            roots[p] = root
        else:
            missing.append(p)
    if missing:
        log(f"downloading {' '.join(missing)}")
        if subprocess.run(["apt-get", "download"] + missing, cwd=debs).returncode != 0:
            if os.geteuid() == 0:
                subprocess.run(["apt-get", "update", "-qq"], check=True)
            subprocess.run(["apt-get", "download"] + missing, cwd=debs, check=True)
        for p in missing:
            deb = next(f for f in sorted(os.listdir(debs)) if f.startswith(p + "_") and f.endswith(".deb"))
            root = os.path.join(cache, "root", p)
            staging = root + ".tmp"
            subprocess.run(["rm", "-rf", staging], check=True)
            os.makedirs(staging)
            subprocess.run(["dpkg-deb", "-x", os.path.join(debs, deb), staging], check=True)
            os.replace(staging, root)
            roots[p] = root
    return roots


# --- paragraphs ----------------------------------------------------------------

def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


class Block:
    """One paragraph: its English-side HTML, plain text and markup skeleton."""

    def __init__(self):
        self.html = []
        self.text = []
        self.skeleton = []

    def open(self, tag):
        self.html.append(f"<{tag}>")
        self.skeleton.append(tag)

    def close(self, tag):
        self.html.append(f"</{tag}>")
        self.skeleton.append("/" + tag)

    def data(self, text):
        self.html.append(html.escape(text, quote=False))
        self.text.append(text)

    def done(self):
        return squeeze("".join(self.html)), squeeze("".join(self.text)), tuple(self.skeleton)


# LibreOffice help: what the inline spans become, and paragraphs that hold code.
LO_SPANS = {"emph": "b", "menuitem": "b", "literal": "code", "input": "code", "keycode": "kbd",
            "widget": "b"}
LO_CODE = {"code", "bascode", "pycode", "codeintable", "sqlcode", "smathcode"}
LO_BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6"}
LO_VOID = {"br", "img", "input", "meta", "link", "hr", "wbr"}


class LibreOfficePage(html.parser.HTMLParser):
    """Paragraphs of a LibreOffice help page: the body between the display
    area and the footer, without the hidden per-system variants."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks = []
        self.stack = []       # (tag, the inline tag it maps to or None)
        self.block = None
        self.depth = 0        # stack depth of the block's element
        self.inside = False   # within the display area
        self.skip = 0         # stack depth of an element left out, or 0

    def handle_starttag(self, tag, attrs):
        if tag in LO_VOID:
            return
        a = dict(attrs)
        if a.get("id") == "DisplayArea":
            self.inside = True
        if tag == "footer" or a.get("id") in ("SearchFrame", "DonationFrame"):
            self.inside = False
        self.stack.append((tag, None))
        depth = len(self.stack)
        if self.skip or not self.inside:
            return
        cls = a.get("class", "")
        if "hidden" in a and not a.get("id", "").startswith("default"):
            self.skip = depth  # another system's variant
        elif cls in LO_CODE:
            self.skip, self.block = depth, None  # code is no pair
        elif self.block is None:
            if tag in LO_BLOCKS:
                self.block, self.depth = Block(), depth
        elif tag in LO_BLOCKS:
            self.skip, self.block = self.depth, None  # a block in a block: neither
        else:
            mapped = LO_SPANS.get(cls) if tag == "span" else ("a" if tag == "a" and "href" in a else None)
            if mapped:
                self.block.open(mapped)
                self.stack[-1] = (tag, mapped)

    def handle_endtag(self, tag):
        if tag in LO_VOID or not any(name == tag for name, _ in self.stack):
            return
        while True:
            name, mapped = self.stack.pop()
            depth = len(self.stack) + 1
            if self.skip == depth:
                self.skip = 0
            elif not self.skip and self.block is not None:
                if depth == self.depth:
                    self.blocks.append(self.block.done())
                    self.block = None
                elif mapped:
                    self.block.close(mapped)
            if name == tag:
                break

    def handle_data(self, data):
        if self.block is not None and not self.skip and self.inside:
            self.block.data(data)


def libreoffice_blocks(path):
    parser = LibreOfficePage()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    return parser.blocks


# Mallard pages: what the inline elements become.
MAL = "{http://projectmallard.org/1.0/}"
MAL_INLINE = {"gui": "b", "key": "kbd", "keyseq": "kbd", "cmd": "code", "code": "code", "input": "code",
              "output": "code", "sys": "code", "file": "code", "var": "var", "em": "em", "link": "a",
              "app": None, "span": None, "guiseq": None, "hi": None}
MAL_BLOCKS = {"p", "title", "desc"}


def mallard_inline(element, block, in_seq=None):
    """Writes an inline element's content into the block."""
    tag = element.tag.replace(MAL, "")
    if tag not in MAL_INLINE:
        return False  # media, comments and the like: no text of their own
    mapped = MAL_INLINE[tag]
    if in_seq == "keyseq":
        mapped = None  # the sequence is one <kbd>
    if mapped:
        block.open(mapped)
    if element.text:
        block.data(element.text)
    children = [c for c in element if isinstance(c.tag, str)]
    for i, child in enumerate(children):
        if i and tag in ("keyseq", "guiseq"):
            block.data("+" if tag == "keyseq" else " > ")
        if not mallard_inline(child, block, tag):
            return False
        if child.tail:
            block.data(child.tail)
    if mapped:
        block.close(mapped)
    return True


def mallard_blocks(path):
    try:
        tree = ET.parse(path)
    except ET.ParseError:
        return None
    out = []

    def walk(element, in_info):
        tag = element.tag.replace(MAL, "") if isinstance(element.tag, str) else ""
        if tag in MAL_BLOCKS and (not in_info or tag == "desc"):
            if any(isinstance(c.tag, str) and c.tag.replace(MAL, "") in ("p", "list", "steps", "note", "table")
                   for c in element):
                pass  # a block holding blocks (a <p> with a list): its parts count
            else:
                block = Block()
                if element.text:
                    block.data(element.text)
                ok = True
                for child in element:
                    if not isinstance(child.tag, str):
                        continue
                    ok = ok and mallard_inline(child, block)
                    if child.tail:
                        block.data(child.tail)
                out.append(block.done() if ok else ("", "", ("?",)))
                return
        for child in element:
            walk(child, in_info or tag == "info")

    walk(tree.getroot(), False)
    return out


# --- pairing -------------------------------------------------------------------

WORDS = re.compile(r"[A-Za-zÀ-ÿ]+")


def usable(en, pt):
    """A pair worth measuring: a few words on each side, translated, lengths alike."""
    _, en_text, _ = en
    pt_text = pt[1]
    n = len(WORDS.findall(en_text))
    if n < 3 or len(WORDS.findall(pt_text)) < 2 or en_text == pt_text:
        return False
    ratio = len(pt_text) / max(1, len(en_text))
    return 0.6 <= ratio <= 2.2


def pair_page(en_blocks, pt_blocks):
    if en_blocks is None or pt_blocks is None or len(en_blocks) != len(pt_blocks):
        return []
    return [(en, pt) for en, pt in zip(en_blocks, pt_blocks)
            if en[2] == pt[2] and "?" not in en[2] and usable(en, pt)]


def libreoffice_pages(roots):
    en_root = os.path.join(roots["libreoffice-help-en-us"], "usr/share/libreoffice/help/en-US")
    pt_root = os.path.join(roots["libreoffice-help-pt-br"], "usr/share/libreoffice/help/pt-BR")
    for dirpath, _, files in os.walk(en_root):
        for name in sorted(files):
            if not name.endswith(".html"):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), en_root)
            pt = os.path.join(pt_root, rel)
            if os.path.exists(pt):
                yield "libreoffice/" + rel, libreoffice_blocks(os.path.join(en_root, rel)), libreoffice_blocks(pt)


def gnome_pages(roots):
    for package in GNOME:
        help_root = os.path.join(roots[package], "usr/share/help")
        c_root = os.path.join(help_root, "C")
        if not os.path.isdir(c_root):
            continue
        for app in sorted(os.listdir(c_root)):
            for name in sorted(os.listdir(os.path.join(c_root, app))):
                pt = os.path.join(help_root, "pt_BR", app, name)
                if name.endswith(".page") and os.path.exists(pt):
                    yield (f"gnome/{app}/{name}", mallard_blocks(os.path.join(c_root, app, name)),
                           mallard_blocks(pt))


def page_order(name):
    return hashlib.sha1(name.encode("utf-8")).hexdigest()


def build(cache):
    """Writes cache/corpus/{dev,test}.tsv: source, page, English HTML, reference."""
    roots = unpack(LIBREOFFICE + GNOME, cache)
    out_dir = os.path.join(cache, "corpus")
    os.makedirs(out_dir, exist_ok=True)
    sets = {"dev": [], "test": []}
    for source, pages in (("libreoffice", libreoffice_pages(roots)), ("gnome", gnome_pages(roots))):
        paired = {}
        for name, en_blocks, pt_blocks in pages:
            pairs = pair_page(en_blocks, pt_blocks)
            if pairs:
                paired[name] = pairs
        seen = set()
        counts = {"dev": 0, "test": 0}
        total = 0
        for name in sorted(paired, key=page_order):
            target = next((s for s in ("dev", "test") if counts[s] < QUOTA[source][s]), None)
            for en, pt in paired[name]:
                total += 1
                if en[0] in seen:
                    continue
                seen.add(en[0])
                if target:
                    sets[target].append((source, name, en[0], pt[1]))
                    counts[target] += 1
        log(f"{source}: {len(paired)} pages, {total} paragraph pairs; dev {counts['dev']}, test {counts['test']}")
    for name, rows in sets.items():
        path = os.path.join(out_dir, name + ".tsv")
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            for row in rows:
                f.write("\t".join(row) + "\n")
        os.replace(path + ".tmp", path)
    with open(os.path.join(out_dir, "format"), "w") as f:
        f.write(f"{FORMAT}\n")


def load(cache, name):
    """The rows of a set, building the corpus on first use."""
    out_dir = os.path.join(cache, "corpus")
    try:
        with open(os.path.join(out_dir, "format")) as f:
            fresh = f.read().strip() == str(FORMAT)
    except OSError:
        fresh = False
    if not fresh:
        build(cache)
    with open(os.path.join(out_dir, name + ".tsv"), encoding="utf-8") as f:
        return [tuple(line.rstrip("\n").split("\t")) for line in f if line.strip()]
