#!/usr/bin/env python3
"""Writes the toolbox's HTML pages: the guide's task pages (docs/guide/*.md)
and one page per function, made from the help text of src/*/NAME.m, both
rendered by cmark-gfm; an index of the functions from Contents.m; and
helptoc.xml and info.xml, through which MATLAB's help browser lists them.

    doc_pages.py SOURCE_DIR OUT_DIR VERSION DATE [CMARK]
                 [--katex DIR] [--lunr FILE] [--gallery]

Markdown is cmark-gfm's business alone: this script only turns help text
into plain Markdown (headings, paragraphs, code blocks), wraps the rendered
bodies in one page frame, points the guide's links between .md files at the
.html pages and gives headings the anchors that those links use.

Formulas of the guide, $...$ in a line and $$...$$ on a line of their own
(as GitHub shows Markdown), are typeset in the browser by KaTeX, copied
from DIR (Debian's libjs-katex) beside the pages; without it they stay
their TeX text. With lunr.js (Debian's libjs-lunr) the pages get a search
page that runs in the browser, offline. With --gallery, the figures that
the examples wrote into OUT_DIR/gallery (the build runs them first) make a
gallery page, and each function's page and each task page that names an
example shows that example's figures.
"""

import argparse
import glob
import html
import json
import os
import re
import shutil
import subprocess
import sys

TITLE = 'Bloch simulation toolbox'


def cmark(markdown, program):
    done = subprocess.run([program, '--extension', 'table', '--extension', 'strikethrough',
                           '--extension', 'autolink', '--to', 'html'],
                          input=markdown.encode('utf-8'), stdout=subprocess.PIPE, check=True)
    return done.stdout.decode('utf-8')


def slug(text):
    """The anchor a heading gets where Markdown is shown on the web."""
    text = re.sub(r'<[^>]*>', '', html.unescape(text)).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def add_anchors(body):
    seen = {}

    def anchor(match):
        level, inner = match.group(1), match.group(2)
        name = slug(inner)
        count = seen.get(name, 0)
        seen[name] = count + 1
        if count:
            name = '%s-%d' % (name, count)
        return '<h%s id="%s">%s</h%s>' % (level, name, inner, level)
    return re.sub(r'<h([1-6])>(.*?)</h\1>', anchor, body)


def link_guide(body, functions):
    """Links between guide pages point at the pages; a function's name in
    inline code points at its page."""
    body = re.sub(r'href="([\w\-]+)\.md(#[^"]*)?"',
                  lambda m: 'href="%s.html%s"' % (m.group(1), m.group(2) or ''), body)
    return re.sub(r'(?<!<pre>)<code>(%s)</code>' % '|'.join(functions),
                  r'<a href="\1.html"><code>\1</code></a>', body)


# ---------------------------------------------------------------------------
# Formulas: taken out of the Markdown before cmark-gfm sees it (whose
# backslash escapes and emphasis would change TeX), put back after it as
# elements that KaTeX typesets.

DISPLAY_MATH = re.compile(r'^\$\$(.+?)\$\$\s*$')
INLINE_MATH = re.compile(r'(?<![\\$\w])\$(?=\S)([^$\n]*?\S)\$(?![\w$])')
CODE_SPAN = re.compile(r'(`+)[^`]*?\1')


def take_formulas(markdown):
    """The Markdown with each formula replaced by a placeholder word, and
    the formulas (TeX, display or not) in order."""
    formulas, lines, fenced = [], [], False

    def hold(tex, display):
        formulas.append((tex.strip(), display))
        return 'KATEXFORMULA%dZ' % (len(formulas) - 1)

    for line in markdown.split('\n'):
        if line.startswith('```'):
            fenced = not fenced
        if fenced or line.startswith('    ') or line.startswith('```'):
            lines.append(line)
            continue
        display = DISPLAY_MATH.match(line)
        if display:
            lines.append(hold(display.group(1), True))
            continue
        parts, at = [], 0
        for code in CODE_SPAN.finditer(line):
            parts.append(INLINE_MATH.sub(lambda m: hold(m.group(1), False), line[at:code.start()]))
            parts.append(code.group(0))
            at = code.end()
        parts.append(INLINE_MATH.sub(lambda m: hold(m.group(1), False), line[at:]))
        lines.append(''.join(parts))
    return '\n'.join(lines), formulas


def put_formulas(body, formulas):
    def element(match):
        tex, display = formulas[int(match.group(2))]
        if display:
            return '<div class="math display">%s</div>' % html.escape(tex, quote=False)
        return '%s<span class="math">%s</span>' % (match.group(1), html.escape(tex, quote=False))
    body = re.sub(r'<p>()KATEXFORMULA(\d+)Z</p>', element, body)
    return re.sub(r'()KATEXFORMULA(\d+)Z', element, body)


# ---------------------------------------------------------------------------
# Contents.m: the categories, and every function with its one-line summary.

def read_contents(path):
    categories = []
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        heading = re.match(r'^% ([A-Z][A-Za-z ]+)$', line)
        entry = re.match(r'^%   (\w+) +- (.*)$', line)
        if heading:
            categories.append((heading.group(1), []))
        elif entry and categories:
            categories[-1][1].append((entry.group(1), entry.group(2)))
    return [(c, entries) for c, entries in categories if entries]


# ---------------------------------------------------------------------------
# A help file: its leading comment block as Markdown.

def help_text(path):
    """The help: the first comment block, after a function file's
    signature line."""
    lines = []
    for line in open(path, encoding='utf-8'):
        if not lines and (line.startswith('function') or not line.strip()):
            continue
        if not line.startswith('%') or line.startswith('%!'):
            break
        lines.append(line[1:].rstrip())
    demos = re.findall(r'^%!demo\n((?:%!.*\n)+)', open(path, encoding='utf-8').read(), re.M)
    demos = [''.join(l[3:] + '\n' if l.startswith('%! ') else l[2:] + '\n'
                     for l in d.splitlines()) for d in demos]
    return lines, demos


def escape_prose(text):
    return re.sub(r'([\\`*_\[\]<>#|])', r'\\\1', text)


def see_also(text, functions):
    names = re.split(r',\s*', text.rstrip('.'))
    return 'See also ' + ', '.join(
        '[%s](%s.html)' % (n, n) if n in functions else escape_prose(n) for n in names) + '.'


def prose_line(line):
    """A line of running text: no indent of its own, no aligned columns,
    no formula."""
    return not line.startswith(' ') and '  ' not in line and ' = ' not in line


def fence(lines, language='text'):
    return '```%s\n%s\n```' % (language, '\n'.join(lines))


def segments(block):
    """A block's runs of lines at the help's indent ('top') and deeper
    ('deep', one indent step removed)."""
    runs = []
    for line in block:
        kind = 'deep' if line.startswith(' ') else 'top'
        if not runs or runs[-1][0] != kind:
            runs.append((kind, []))
        runs[-1][1].append(line[2:] if kind == 'deep' and line.startswith('  ') else line)
    return runs


def block_markdown(block, functions):
    """A short line over an indented run is that run's heading (an Example's
    run is code); other text is a paragraph; indented runs keep their layout,
    but running text under a heading is a paragraph too."""
    out = []
    runs = segments(block)
    k = 0
    while k < len(runs):
        kind, lines = runs[k]
        following = runs[k + 1][1] if k + 1 < len(runs) else None
        if kind == 'deep':
            out += [fence(lines), '']
            k += 1
            continue
        text = ' '.join(lines)
        example = re.match(r'^(Examples?)\b:?\s*(.*)$', text)
        if text.startswith('See also '):
            out += [see_also(text[len('See also '):], functions), '']
        elif following and example:
            out += ['## ' + example.group(1), '']
            if example.group(2):
                out += [escape_prose(capitalised(example.group(2))), '']
            out += [fence(following, 'matlab'), '']
            k += 1
        elif (following and k == 0 and len(lines) == 1 and len(text.split()) <= 4
              and not text.endswith(('.', ':'))):
            out += ['## ' + escape_prose(text), '']
            if all(prose_line(l) for l in following):
                out += [escape_prose(' '.join(following)), '']
            else:
                out += [fence(following), '']
            k += 1
        else:
            out += [escape_prose(text), '']
        k += 1
    return out


def help_markdown(name, lines, demos, functions):
    """The help's first line is the title and summary; runs of text at the
    help's own indent are paragraphs (a short one over an indented run is
    that run's heading); indented runs keep their layout as code blocks."""
    out = ['# %s' % name, '', escape_prose(lines[0].strip()), '']
    body = [l[3:] if l.startswith('   ') else l.lstrip() for l in lines[1:]]
    blocks, block = [], []
    for line in body + ['']:
        if line.strip():
            block.append(line)
        elif block:
            blocks.append(block)
            block = []
    for k, block in enumerate(blocks):
        if k == 0 and all(re.search(r'\b%s\(' % name, l) for l in block):
            out += [fence(block, 'matlab'), '']
            continue
        out += block_markdown(block, functions)
    for demo in demos:
        out += ['## Demo', '', '`demo %s` runs:' % name, '', fence(demo.rstrip('\n').split('\n'), 'matlab'), '']
    return '\n'.join(out)


# ---------------------------------------------------------------------------
# The page frame, the function index and the help browser's files.

class Site:
    """What every page shares: the links, the version, and what the build
    found (KaTeX for formulas, lunr.js for the search)."""

    def __init__(self, nav, version, katex, search):
        self.nav, self.version, self.katex, self.search = nav, version, katex, search


def frame(title, body, site, tail=''):
    links = ' '.join('<a href="%s">%s</a>' % (href, html.escape(text)) for href, text in site.nav)
    head = ''
    if site.katex and 'class="math' in body:
        head = ('<link rel="stylesheet" href="katex/katex.min.css">\n'
                '<script defer src="katex/katex.min.js"></script>\n'
                '<script defer src="math.js"></script>\n')
    search = ''
    if site.search:
        search = ('<form class="search" action="search.html" method="get">'
                  '<input type="search" name="q" placeholder="Search the pages" aria-label="Search">'
                  '</form>')
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            '<title>%s: %s</title>\n<link rel="stylesheet" href="doc.css">\n%s</head>\n<body>\n'
            '<header><a href="index.html">%s</a> <span class="version">%s</span>%s</header>\n'
            '<nav>%s</nav>\n<main>\n%s</main>\n%s</body>\n</html>\n'
            % (html.escape(title), TITLE, head, TITLE, html.escape(site.version), search, links,
               body, tail))


def page_title(body, fallback):
    match = re.search(r'<h1[^>]*>(.*?)</h1>', body)
    return re.sub(r'<[^>]*>', '', html.unescape(match.group(1))) if match else fallback


def function_index(categories):
    out = ['# Functions', '',
           '`help NAME` prints the same text in Octave or MATLAB; `help Contents` lists them.', '']
    for category, entries in categories:
        out += ['## ' + category, '', '| function | what it does |', '|---|---|']
        out += ['| [%s](%s.html) | %s |' % (n, n, escape_prose(s)) for n, s in entries]
        out.append('')
    return '\n'.join(out)


def capitalised(text):
    return text[:1].upper() + text[1:]


def helptoc(guide, categories, extra):
    items = ['<?xml version="1.0" encoding="utf-8"?>', '<toc version="2.0">',
             '  <tocitem target="index.html">%s' % TITLE]
    for name, title in guide:
        if not name.startswith('tutorial-'):
            items.append('    <tocitem target="%s.html">%s</tocitem>' % (name, html.escape(title)))
    items.append('    <tocitem target="index.html#tutorials">Tutorials')
    for name, title in guide:
        if name.startswith('tutorial-'):
            items.append('      <tocitem target="%s.html">%s</tocitem>'
                         % (name, html.escape(capitalised(re.sub(r'^Tutorial: ', '', title)))))
    items.append('    </tocitem>')
    items.append('    <tocitem target="functions.html">Functions')
    for category, entries in categories:
        items.append('      <tocitem target="functions.html#%s">%s' % (slug(category), html.escape(category)))
        items += ['        <tocitem target="%s.html">%s</tocitem>' % (n, n) for n, _ in entries]
        items.append('      </tocitem>')
    items.append('    </tocitem>')
    items += ['    <tocitem target="%s">%s</tocitem>' % (href, html.escape(title)) for href, title in extra]
    items += ['  </tocitem>', '</toc>', '']
    return '\n'.join(items)


# ---------------------------------------------------------------------------
# The gallery: the examples' figures, what each example shows and which
# functions it calls.

def read_examples(folder, figures_dir, functions):
    """Each example script: its name, its leading comment as text, the
    figures it wrote into figures_dir (example X writes X.png or
    X-<part>.png) and the toolbox functions its code calls."""
    examples = []
    for path in sorted(glob.glob(os.path.join(folder, '*.m'))):
        text = open(path, encoding='utf-8').read()
        about = []
        for line in text.split('\n'):
            if not line.startswith('%'):
                break
            about.append(line[1:].strip())
        name = os.path.splitext(os.path.basename(path))[0]
        files = glob.glob(os.path.join(figures_dir, name + '.png')) + \
            sorted(glob.glob(os.path.join(figures_dir, name + '-*.png')))
        figures = [os.path.splitext(os.path.basename(f))[0] for f in files]
        code = re.sub(r'%[^\n]*', '', text)
        calls = [n for n in functions if re.search(r'\b%s\s*\(' % n, code)]
        examples.append({'name': name,
                         'about': ' '.join(about), 'figures': figures, 'calls': calls,
                         'code': text})
    return [e for e in examples if e['figures']]


def figures_html(example, link):
    """An example's figures, each a link to its full size, under the script's
    name (a link to its place in the gallery, where `link` is set)."""
    name = '<code>examples/%s.m</code>' % example['name']
    if link:
        name = '<a href="gallery.html#%s">%s</a>' % (slug(example['name']), name)
    images = ''.join('<a href="gallery/%s.png"><img src="gallery/%s.png" alt="%s: %s"></a>'
                     % (f, f, example['name'], f) for f in example['figures'])
    return '<figure class="gallery">%s<figcaption>%s</figcaption></figure>\n' % (images, name)


def gallery_page(examples):
    out = ['<h1 id="gallery">Gallery</h1>',
           '<p>The figures of the scripts in <code>examples/</code>, as <code>make examples</code> '
           'draws them (the package keeps the scripts in its <code>doc/examples</code> folder).</p>']
    for e in examples:
        calls = ', '.join('<a href="%s.html"><code>%s</code></a>' % (n, n) for n in e['calls'])
        out.append('<h2 id="%s">%s.m</h2>' % (slug(e['name']), e['name']))
        out.append('<p>%s</p>' % html.escape(e['about']))
        if calls:
            out.append('<p>Calls %s.</p>' % calls)
        out.append(figures_html(e, False))
        out.append('<details><summary>The script</summary><pre><code>%s</code></pre></details>'
                   % html.escape(e['code']))
    return '\n'.join(out) + '\n'


def with_figures(body, examples, heading):
    if not examples:
        return body
    return (body + '<h2 id="example-figures">%s</h2>\n' % heading
            + ''.join(figures_html(e, True) for e in examples))


# ---------------------------------------------------------------------------
# The search: every page's title and text, for lunr in the browser.

def page_text(body):
    text = re.sub(r'<pre>.*?</pre>', ' ', body, flags=re.S)
    text = html.unescape(re.sub(r'<[^>]+>', ' ', text))
    return re.sub(r'\s+', ' ', text).strip()


def search_index(pages):
    entries = [{'href': href, 'title': title, 'body': page_text(body)} for href, title, body in pages]
    return 'var SEARCH_PAGES = %s;\n' % json.dumps(entries, ensure_ascii=False, indent=0)


SEARCH_BODY = '''<h1 id="search">Search</h1>
<form action="search.html" method="get"><input id="search-query" type="search" name="q"
 placeholder="Words to find" aria-label="Search"> <button type="submit">Search</button></form>
<p id="search-count">Words of the guide, the tutorials and the functions' pages; all pages
that hold them, best first.</p>
<ol id="search-results"></ol>
'''

SEARCH_TAIL = '''<script src="lunr.min.js"></script>
<script src="search-index.js"></script>
<script src="search.js"></script>
'''


INFO_XML = '''<?xml version="1.0" encoding="utf-8"?>
<productinfo xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
             xsi:noNamespaceSchemaLocation="optional">
  <matlabrelease>R2017b</matlabrelease>
  <name>%s</name>
  <type>toolbox</type>
  <icon></icon>
  <help_location>.</help_location>
</productinfo>
''' % TITLE


def arguments():
    parser = argparse.ArgumentParser(description='Writes the HTML pages.')
    parser.add_argument('source')
    parser.add_argument('out')
    parser.add_argument('version')
    parser.add_argument('date')
    parser.add_argument('cmark', nargs='?', default='cmark-gfm')
    parser.add_argument('--katex', help="KaTeX's folder (katex.min.js, katex.min.css, fonts)")
    parser.add_argument('--lunr', help='lunr.min.js')
    parser.add_argument('--gallery', action='store_true', help='the examples write their figures')
    parser.add_argument('--contents', help="the build's Contents.m (with the functions it adds); "
                        "default src/Contents.m.in")
    return parser.parse_args()


def copy_assets(source, out, options):
    css = open(os.path.join(source, 'docs', 'doc.css'), encoding='utf-8').read()
    open(os.path.join(out, 'doc.css'), 'w', encoding='utf-8').write(css)
    if options.katex:
        target = os.path.join(out, 'katex')
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        for name in ('katex.min.js', 'katex.min.css'):
            shutil.copy(os.path.join(options.katex, name), target)
        # Debian's fonts folder is a link into fonts-katex: copy the files,
        # in the one format every browser that runs KaTeX reads (the
        # stylesheet names the older formats after it, as fallbacks).
        shutil.copytree(os.path.join(options.katex, 'fonts'), os.path.join(target, 'fonts'),
                        ignore=shutil.ignore_patterns('*.ttf', '*.woff'))
        shutil.copy(os.path.join(source, 'docs', 'math.js'), out)
    if options.lunr:
        shutil.copy(options.lunr, os.path.join(out, 'lunr.min.js'))
        shutil.copy(os.path.join(source, 'docs', 'search.js'), out)


def main():
    options = arguments()
    source, out, program = options.source, options.out, options.cmark
    version = 'version %s, %s' % (options.version, options.date)
    os.makedirs(out, exist_ok=True)
    categories = read_contents(options.contents or os.path.join(source, 'src', 'Contents.m.in'))
    functions = [n for _, entries in categories for n, _ in entries]
    helps = {os.path.splitext(os.path.basename(p))[0]: p
             for p in glob.glob(os.path.join(source, 'src', '*', '*.m'))}
    missing = [n for n in functions if n not in helps]
    if missing:
        sys.exit('doc_pages: no help file for %s' % ', '.join(missing))

    guide_dir = os.path.join(source, 'docs', 'guide')
    order = re.findall(r'\]\(([\w\-]+)\.md\)', open(os.path.join(guide_dir, 'index.md')).read())
    pages = sorted(os.path.splitext(os.path.basename(p))[0]
                   for p in glob.glob(os.path.join(guide_dir, '*.md')))
    order = [p for p in order if p in pages] + [p for p in pages if p not in order and p != 'index']
    examples = []
    if options.gallery:
        examples = read_examples(os.path.join(source, 'examples'), os.path.join(out, 'gallery'), functions)
    rendered = {}
    for name in ['index'] + order:
        markdown = open(os.path.join(guide_dir, name + '.md'), encoding='utf-8').read()
        markdown, formulas = take_formulas(markdown)
        body = add_anchors(link_guide(put_formulas(cmark(markdown, program), formulas), functions))
        named = [e for e in examples if 'examples/%s.m' % e['name'] in markdown]
        rendered[name] = with_figures(body, named, 'Figures of the examples')
    guide = [(name, page_title(rendered[name], name)) for name in order]
    nav = [(n + '.html', t) for n, t in guide if not n.startswith('tutorial-')]
    nav += [('index.html#tutorials', 'Tutorials'), ('functions.html', 'Functions')]
    if examples:
        nav.append(('gallery.html', 'Gallery'))
    if options.lunr:
        nav.append(('search.html', 'Search'))
    site = Site(nav, version, bool(options.katex), bool(options.lunr))

    pages = [(name + '.html', page_title(body, name), body) for name, body in rendered.items()]
    pages.append(('functions.html', 'Functions',
                  add_anchors(cmark(function_index(categories), program))))
    for name in functions:
        lines, demos = help_text(helps[name])
        body = add_anchors(cmark(help_markdown(name, lines, demos, functions), program))
        calling = [e for e in examples if name in e['calls']]
        pages.append((name + '.html', name, with_figures(body, calling, 'Examples with figures')))
    if examples:
        pages.append(('gallery.html', 'Gallery', gallery_page(examples)))
    for href, title, body in pages:
        open(os.path.join(out, href), 'w', encoding='utf-8').write(frame(title, body, site))
    if options.lunr:
        open(os.path.join(out, 'search-index.js'), 'w', encoding='utf-8').write(search_index(pages))
        open(os.path.join(out, 'search.html'), 'w', encoding='utf-8').write(
            frame('Search', SEARCH_BODY, site, SEARCH_TAIL))

    open(os.path.join(out, 'helptoc.xml'), 'w', encoding='utf-8').write(
        helptoc(guide, categories, [(h, t) for h, t in nav if h in ('gallery.html', 'search.html')]))
    open(os.path.join(out, 'info.xml'), 'w', encoding='utf-8').write(INFO_XML)
    copy_assets(source, out, options)


if __name__ == '__main__':
    main()
