#!/usr/bin/env python3
"""Renders every HTML page of a folder in headless Chromium and checks the
page as the browser built it: it has text, every link to a local page
reaches a file that exists (and an anchor that page has), every image is a
file that exists and is a picture. Where the pages carry KaTeX, every
formula is typeset, without an error; where they have a search page, it
finds the pages of a few words. Exits 1 naming each fault.

    check_pages.py CHROMIUM DOC_DIR
"""

import concurrent.futures
import html.parser
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree

PICTURES = (b'\x89PNG\r\n\x1a\n', b'\xff\xd8\xff', b'GIF8', b'<svg', b'<?xml')


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.links, self.images = set(), [], []
        self.text, self.depth = [], 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if 'id' in attrs:
            self.ids.add(attrs['id'])
        if tag == 'a' and 'name' in attrs:
            self.ids.add(attrs['name'])
        if tag == 'a' and 'href' in attrs:
            self.links.append(attrs['href'])
        if tag in ('img', 'link', 'script') and (attrs.get('src') or attrs.get('href')):
            self.images.append((tag, attrs.get('src') or attrs.get('href')))
        if tag == 'main':
            self.depth += 1

    def handle_endtag(self, tag):
        if tag == 'main':
            self.depth -= 1

    def handle_data(self, data):
        if self.depth > 0:
            self.text.append(data)


def render(chromium, path, query=''):
    """The DOM that Chromium builds for the page (after its scripts ran)."""
    with tempfile.TemporaryDirectory() as profile:
        command = [chromium, '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update',
                   '--disable-sync', '--user-data-dir=' + profile, '--dump-dom',
                   'file://' + os.path.abspath(path) + query]
        if os.geteuid() == 0:
            command.insert(1, '--no-sandbox')
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=120)
    return done.returncode, done.stdout.decode('utf-8', 'replace')


def local_target(folder, reference):
    parts = urllib.parse.urlsplit(reference)
    if parts.scheme or parts.netloc:
        return None, None
    path = os.path.normpath(os.path.join(folder, urllib.parse.unquote(parts.path))) \
        if parts.path else None
    return path, parts.fragment


def help_browser_faults(folder, parsed):
    faults = []
    try:
        info = xml.etree.ElementTree.parse(os.path.join(folder, 'info.xml')).getroot()
        toc = xml.etree.ElementTree.parse(os.path.join(folder, 'helptoc.xml')).getroot()
    except (OSError, xml.etree.ElementTree.ParseError) as error:
        return ['help browser files: %s' % error]
    if info.findtext('help_location') != '.' or info.findtext('type') != 'toolbox':
        faults.append('info.xml: not a toolbox whose pages lie beside it')
    for item in toc.iter('tocitem'):
        page, _, anchor = item.get('target', '').partition('#')
        if page not in parsed:
            faults.append('helptoc.xml: %s leads to no page' % item.get('target'))
        elif anchor and anchor not in parsed[page].ids:
            faults.append('helptoc.xml: %s: no anchor %s' % (page, anchor))
    return faults


def formula_faults(folder, doms):
    """Each element of class math holds a typeset formula, none KaTeX's
    error, where KaTeX is beside the pages."""
    if not os.path.isfile(os.path.join(folder, 'katex', 'katex.min.js')):
        return []
    faults, typeset = [], 0
    for name, (_, dom) in doms.items():
        formulas = len(re.findall(r'class="math( display)?"', dom))
        done = len(re.findall(r'class="katex"', dom)) + len(re.findall(r'class="katex-display"', dom))
        if 'katex-error' in dom:
            faults.append('%s: KaTeX could not typeset a formula' % name)
        if done < formulas:
            faults.append('%s: %d formulas, %d typeset' % (name, formulas, done))
        typeset += formulas
    if typeset == 0:
        faults.append('KaTeX is beside the pages, but no page has a formula')
    return faults


SEARCHES = [('magnetisation', 'SimEnsemble.html'), ('slice profile', 'tutorial-slice-profile.html'),
            ('SincPulse', 'SincPulse.html'), ('Ghostscript', 'index.html')]


def search_faults(chromium, folder):
    """The search page lists, for each of a few queries, a page that holds
    its words."""
    if not os.path.isfile(os.path.join(folder, 'search.html')):
        return []
    faults = []
    for query, page in SEARCHES:
        code, dom = render(chromium, os.path.join(folder, 'search.html'),
                           '?' + urllib.parse.urlencode({'q': query}))
        results = re.search(r'<ol id="search-results">(.*?)</ol>', dom, re.S)
        found = re.findall(r'<a href="([^"]+)"', results.group(1)) if results else []
        if page not in found:
            faults.append('search for "%s": %s is not among the %d pages found' % (query, page, len(found)))
    return faults


def main():
    chromium, folder = sys.argv[1:3]
    pages = sorted(f for f in os.listdir(folder) if f.endswith('.html'))
    if not pages or 'index.html' not in pages:
        sys.exit('check_pages: no start page index.html in %s' % folder)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        doms = dict(zip(pages, pool.map(lambda p: render(chromium, os.path.join(folder, p)), pages)))

    parsed, faults = {}, []
    for name, (code, dom) in doms.items():
        page = Page()
        page.feed(dom)
        parsed[name] = page
        if code != 0 or '<body' not in dom:
            faults.append('%s: Chromium rendered nothing (exit %d)' % (name, code))
        elif len(''.join(page.text).split()) < 5:
            faults.append('%s: the page is empty' % name)
    for name, page in parsed.items():
        for reference in page.links:
            path, fragment = local_target(folder, reference)
            if path is None and fragment is None:
                if not reference.startswith(('http://', 'https://', 'mailto:')):
                    faults.append('%s: link %s of an unknown kind' % (name, reference))
                continue
            path = path or os.path.join(folder, name)
            target = os.path.basename(path)
            if not os.path.isfile(path):
                faults.append('%s: link %s: no file %s' % (name, reference, target))
            elif fragment and target in parsed and fragment not in parsed[target].ids:
                faults.append('%s: link %s: %s has no anchor %s' % (name, reference, target, fragment))
        for tag, reference in page.images:
            path, _ = local_target(folder, reference)
            if path is None:
                faults.append('%s: %s from outside: %s' % (name, tag, reference))
            elif not os.path.isfile(path):
                faults.append('%s: %s %s is missing' % (name, tag, reference))
            elif tag == 'img' and not open(path, 'rb').read(8).startswith(PICTURES):
                faults.append('%s: image %s is not a picture' % (name, reference))
    faults += help_browser_faults(folder, parsed)
    faults += formula_faults(folder, doms)
    faults += search_faults(chromium, folder)
    for fault in faults:
        print(fault)
    print('%d pages rendered, %d faults' % (len(pages), len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == '__main__':
    main()
