#!/usr/bin/env python3
"""Writes the toolbox's HTML pages: the guide's task pages (docs/guide/*.md)
and one page per function, made from the help text of src/*/NAME.m, both
rendered by cmark-gfm; an index of the functions from Contents.m; and
helptoc.xml and info.xml, through which MATLAB's help browser lists them.

    doc_pages.py SOURCE_DIR OUT_DIR VERSION DATE [CMARK]

Markdown is cmark-gfm's business alone: this script only turns help text
into plain Markdown (headings, paragraphs, code blocks), wraps the rendered
bodies in one page frame, points the guide's links between .md files at the
.html pages and gives headings the anchors that those links use.
"""

import glob
import html
import os
import re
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

def frame(title, body, nav, version):
    links = ' '.join('<a href="%s">%s</a>' % (href, html.escape(text)) for href, text in nav)
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            '<title>%s: %s</title>\n<link rel="stylesheet" href="doc.css">\n</head>\n<body>\n'
            '<header><a href="index.html">%s</a> <span class="version">%s</span></header>\n'
            '<nav>%s</nav>\n<main>\n%s</main>\n</body>\n</html>\n'
            % (html.escape(title), TITLE, TITLE, html.escape(version), links, body))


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


def helptoc(guide, categories):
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
    items += ['    </tocitem>', '  </tocitem>', '</toc>', '']
    return '\n'.join(items)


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


def main():
    source, out, version, date = sys.argv[1:5]
    program = sys.argv[5] if len(sys.argv) > 5 else 'cmark-gfm'
    version = 'version %s, %s' % (version, date)
    os.makedirs(out, exist_ok=True)
    categories = read_contents(os.path.join(source, 'src', 'Contents.m.in'))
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
    rendered = {}
    for name in ['index'] + order:
        markdown = open(os.path.join(guide_dir, name + '.md'), encoding='utf-8').read()
        rendered[name] = add_anchors(link_guide(cmark(markdown, program), functions))
    guide = [(name, page_title(rendered[name], name)) for name in order]
    nav = [(n + '.html', t) for n, t in guide if not n.startswith('tutorial-')]
    nav += [('index.html#tutorials', 'Tutorials'), ('functions.html', 'Functions')]

    for name, body in rendered.items():
        title = page_title(body, name)
        open(os.path.join(out, name + '.html'), 'w', encoding='utf-8').write(
            frame(title, body, nav, version))
    body = add_anchors(cmark(function_index(categories), program))
    open(os.path.join(out, 'functions.html'), 'w', encoding='utf-8').write(
        frame('Functions', body, nav, version))
    for name in functions:
        lines, demos = help_text(helps[name])
        body = add_anchors(cmark(help_markdown(name, lines, demos, functions), program))
        open(os.path.join(out, name + '.html'), 'w', encoding='utf-8').write(
            frame(name, body, nav, version))

    open(os.path.join(out, 'helptoc.xml'), 'w', encoding='utf-8').write(helptoc(guide, categories))
    open(os.path.join(out, 'info.xml'), 'w', encoding='utf-8').write(INFO_XML)
    css = open(os.path.join(source, 'docs', 'doc.css'), encoding='utf-8').read()
    open(os.path.join(out, 'doc.css'), 'w', encoding='utf-8').write(css)


if __name__ == '__main__':
    main()
