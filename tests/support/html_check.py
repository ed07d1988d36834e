#!/usr/bin/env python3
"""Reads an HTML document on stdin with Python's own HTML parser and prints what tests check,
as one JSON object: whether every element closed in order, the elements and attributes used,
what could load or run something, and the texts a reader sees.

With --chromium BINARY PAGE DIR [WIDTH...] it instead opens the page file in headless Chromium,
driven over its DevTools pipe (no network port), and prints per window width (and for print,
emulated on an A4 page) the page's scroll width, the smallest font size of any text, the texts
of the headline and headings as the DOM holds them, a screenshot saved in DIR, and the number of
pages the page prints on."""
import base64
import json
import os
import re
import subprocess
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
        self.classes = []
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
            self.classes.append(dict(attrs).get("class"))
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
        css_class = self.classes.pop()
        text = "".join(self.current_text.pop())
        if self.current_text:
            self.current_text[-1].append(text)
        self.texts.setdefault(tag, []).append(text)
        if tag == "span" and re.fullmatch(r"Trial \d{2,3}", text):
            self.lanes += 1
        if css_class == "unrun" and text == "not run":
            self.not_run += 1

    def handle_data(self, data):
        if self.current_text:
            self.current_text[-1].append(data)
        elif data.strip():
            self.errors.append("text outside the document: %r" % data[:40])


# What the page shows, measured in the browser: every element holding text, its font size.
MEASURE = r"""(() => {
  const sizes = [];
  for (const el of document.body.querySelectorAll('*')) {
    const own = [...el.childNodes].some(n => n.nodeType === 3 && n.textContent.trim() !== '');
    if (own && el.getClientRects().length > 0) {
      // Text in an SVG is drawn at its size times the drawing's scale.
      const scale = el.getScreenCTM ? Math.abs(el.getScreenCTM().a) : 1;
      sizes.push(parseFloat(getComputedStyle(el).fontSize) * scale);
    }
  }
  const de = document.documentElement;
  const boxes = [...document.querySelectorAll('.lanes')];
  return {
    inner_width: window.innerWidth,
    scroll_width: de.scrollWidth,
    client_width: de.clientWidth,
    scroll_height: de.scrollHeight,
    min_font_px: Math.min(...sizes),
    text_elements: sizes.length,
    lanes_scroll: boxes.map(b => b.scrollWidth > b.clientWidth),
    title: document.title,
    headline: document.querySelector('.comparison').textContent,
    h2: [...document.querySelectorAll('h2')].map(h => h.textContent),
    bdi: document.querySelectorAll('bdi').length,
  };
})()"""

A4_CONTENT_PX = 703  # 210 mm less the page's 12 mm margins, at 96 CSS px an inch


class Browser:
    """Chromium over --remote-debugging-pipe: requests on fd 3, answers on fd 4, NUL-separated."""

    def __init__(self, binary, profile):
        to_browser = os.pipe()
        from_browser = os.pipe()
        # Out of the way of 3 and 4, which the child needs.
        self.write_fd = os.dup2(to_browser[1], 20)
        self.read_fd = os.dup2(from_browser[0], 21)
        child_in = os.dup2(to_browser[0], 22)
        child_out = os.dup2(from_browser[1], 23)
        for fd in (*to_browser, *from_browser):
            os.close(fd)

        def pipes():
            os.dup2(child_in, 3)
            os.dup2(child_out, 4)

        args = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
                "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, preexec_fn=pipes, pass_fds=(3, 4),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(child_in)
        os.close(child_out)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.events = []
        page = next(t for t in self.call("Target.getTargets")["targetInfos"]
                    if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]

    def _message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.read_fd, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, **params):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            request["sessionId"] = self.session
        os.write(self.write_fd, json.dumps(request).encode() + b"\0")
        while True:
            message = self._message()
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(method + ": " + json.dumps(message["error"]))
                return message["result"]
            self.events.append(message.get("method"))

    def wait_for(self, event):
        while event not in self.events:
            message = self._message()
            self.events.append(message.get("method"))
        self.events.remove(event)

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", expression=expression,
                         returnByValue=True)["result"]["value"]

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        self.process.wait(timeout=30)


def measure_in_chromium(binary, page, folder, widths):
    browser = Browser(binary, os.path.join(folder, "chromium-profile"))
    facts = {}
    try:
        browser.call("Page.enable")
        browser.call("Emulation.setDeviceMetricsOverride", width=widths[0], height=800,
                     deviceScaleFactor=1, mobile=False)
        browser.call("Page.navigate", url="file://" + os.path.abspath(page))
        browser.wait_for("Page.loadEventFired")
        for width in widths:
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=800,
                         deviceScaleFactor=1, mobile=False)
            seen = browser.evaluate(MEASURE)
            shot = browser.call("Page.captureScreenshot", format="png",
                                captureBeyondViewport=True)
            path = os.path.join(folder, "page-%d.png" % width)
            with open(path, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            seen["screenshot"] = path
            facts[str(width)] = seen
        browser.call("Emulation.setDeviceMetricsOverride", width=A4_CONTENT_PX, height=1000,
                     deviceScaleFactor=1, mobile=False)
        browser.call("Emulation.setEmulatedMedia", media="print")
        facts["print"] = browser.evaluate(MEASURE)
        browser.call("Emulation.clearDeviceMetricsOverride")
        pdf = base64.b64decode(browser.call("Page.printToPDF", preferCSSPageSize=True,
                                            printBackground=True)["data"])
        with open(os.path.join(folder, "page.pdf"), "wb") as f:
            f.write(pdf)
        facts["print"]["pages"] = len(re.findall(rb"/Type\s*/Page(?!s)", pdf))
    finally:
        browser.close()
    return facts


if len(sys.argv) > 1 and sys.argv[1] == "--chromium":
    print(json.dumps(measure_in_chromium(sys.argv[2], sys.argv[3], sys.argv[4],
                                         [int(w) for w in sys.argv[5:]] or [1400]),
                     ensure_ascii=False))
    sys.exit(0)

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
    "span": checker.texts.get("span", []),
    "dt": checker.texts.get("dt", []),
}, ensure_ascii=False))
