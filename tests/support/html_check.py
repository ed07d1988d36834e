#!/usr/bin/env python3
"""Reads an HTML document on stdin with Python's own HTML parser and prints what tests check,
as one JSON object: whether every element closed in order, the elements and attributes used,
what could load or run something, and the texts a reader sees."""
import json
import re
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
# SVG shapes written as empty elements (<path .../>).
SELF_CLOSING_OK = {"path", "rect", "line", "circle", "meta"}
LOADING_ATTRIBUTES = {"src", "href", "xlink:href", "srcset", "action", "formaction", "poster",
                      "data", "background", "ping"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []
        self.elements = {}
        self.attributes = set()
        self.loading = []
        self.handlers = []
        self.texts = {}
        self.lanes = 0
        self.not_run = 0
        self.doctype = None
        self.current_text = []

    def handle_decl(self, decl):
        self.doctype = decl

    def _open(self, tag, attrs):
        self.elements[tag] = self.elements.get(tag, 0) + 1
        for name, value in attrs:
            self.attributes.add(name)
            if name in LOADING_ATTRIBUTES:
                self.loading.append(name)
            if name.startswith("on"):
                self.handlers.append(name)
            if value and re.search(r"url\(|@import|javascript:", value, re.I):
                self.loading.append(name + "=" + value)

    def handle_starttag(self, tag, attrs):
        self._open(tag, attrs)
        if tag not in VOID:
            self.stack.append(tag)
            self.current_text.append([])

    def handle_startendtag(self, tag, attrs):
        self._open(tag, attrs)
        if tag not in VOID and tag not in SELF_CLOSING_OK:
            self.errors.append("self-closed <%s>" % tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("</%s> closes %s" % (tag, self.stack[-1] if self.stack else "nothing"))
            return
        self.stack.pop()
        text = "".join(self.current_text.pop())
        if self.current_text:
            self.current_text[-1].append(text)
        self.texts.setdefault(tag, []).append(text)
        if tag == "text" and re.fullmatch(r"Trial \d{2,3}", text):
            self.lanes += 1
        if tag == "tspan" and text == "not run":
            self.not_run += 1

    def handle_data(self, data):
        if self.current_text:
            self.current_text[-1].append(data)
        elif data.strip():
            self.errors.append("text outside the document: %r" % data[:40])


checker = Checker()
checker.feed(sys.stdin.read())
checker.close()
if checker.stack:
    checker.errors.append("unclosed: " + " ".join(checker.stack))
print(json.dumps({
    "doctype": checker.doctype,
    "errors": checker.errors,
    "elements": checker.elements,
    "attributes": sorted(checker.attributes),
    "loading": checker.loading,
    "handlers": checker.handlers,
    "lanes": checker.lanes,
    "not_run": checker.not_run,
    "h1": checker.texts.get("h1", []),
    "h2": checker.texts.get("h2", []),
    "dd": checker.texts.get("dd", []),
    "title": checker.texts.get("title", []),
    "comparison": [t for t in checker.texts.get("p", [])][:1],
    "svg_text": checker.texts.get("text", []),
}, ensure_ascii=False))
