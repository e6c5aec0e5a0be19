#!/usr/bin/env python3
"""What a visitor gets from the web audio snippet in a real browser.

Each case exports a real sound file with the program, puts the snippet the program composes
into a page, serves the folder on 127.0.0.1 and acts on the page as a visitor would, in a
headless Chromium that starts sound only after a gesture. Exit status 0 passes, 1 fails, 77
skips (no browser could start).

    visitor.py --program TUNEWICK --snippet-tool SNIPPET_TOOL CASE
    visitor.py --program TUNEWICK --snippet-tool SNIPPET_TOOL --measure   (prints figures)
"""

import argparse
import http.server
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import wave

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SKIP = 77
PLAYING = "[...document.querySelectorAll('audio')].every(a => !a.paused && a.currentTime > 0.2)"
SILENT = "[...document.querySelectorAll('audio')].every(a => a.paused)"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def write_sine(path, seconds=6.0, frequency=440.0, rate=44100):
    frames = bytearray()
    for i in range(int(seconds * rate)):
        value = int(12000 * math.sin(2 * math.pi * frequency * i / rate))
        frames += struct.pack("<hh", value, value)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


class Site:
    """A folder served on 127.0.0.1, counting the bytes sent for each file."""

    def __init__(self, folder):
        self.folder = folder
        self.sent = {}
        self.lock = threading.Lock()
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def do_GET(self):
                path = self.translate_path(self.path)
                ranged = self.headers.get("Range", "")
                if not os.path.isfile(path) or not ranged.startswith("bytes="):
                    return self.count(super().do_GET)
                size = os.path.getsize(path)
                first, _, last = ranged[6:].split(",")[0].partition("-")
                first = int(first or 0)
                last = min(int(last) if last else size - 1, size - 1)
                if first >= size:
                    self.send_error(416)
                    return None
                self.send_response(206)
                self.send_header("Content-Type", self.guess_type(path))
                self.send_header("Accept-Ranges", "bytes")
                self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
                self.send_header("Content-Length", str(last - first + 1))
                self.end_headers()
                with open(path, "rb") as f:
                    f.seek(first)
                    left = last - first + 1
                    try:
                        while left > 0:
                            chunk = f.read(min(65536, left))
                            self.wfile.write(chunk)
                            left -= len(chunk)
                            site.add(self.path, len(chunk))
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                return None

            def count(self, serve):
                before = self.wfile

                class Counter:
                    def write(inner, data):
                        site.add(self.path, len(data))
                        return before.write(data)

                    def __getattr__(inner, name):
                        return getattr(before, name)

                self.wfile = Counter()
                try:
                    serve()
                except (BrokenPipeError, ConnectionResetError):
                    pass
                finally:
                    self.wfile = before

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def add(self, path, count):
        with self.lock:
            name = urllib.parse.unquote(urllib.parse.urlparse(path).path)
            self.sent[name] = self.sent.get(name, 0) + count

    def bytes_of(self, suffix):
        with self.lock:
            return sum(count for name, count in self.sent.items() if name.endswith(suffix))

    def url(self, name):
        return f"http://127.0.0.1:{self.server.server_address[1]}/{urllib.parse.quote(name)}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Visit:
    """The exported files and the page that holds their snippets."""

    def __init__(self, options, folder):
        self.options = options
        self.folder = folder

    def export(self, name):
        """Exports a sine tone as NAME.mp3 and gives the snippet for it."""
        sound = name + ".wav"
        write_sine(os.path.join(self.folder, sound))
        exported = name + ".mp3"
        done = subprocess.run([self.options.program, "--export-web-audio", os.path.join(self.folder, sound),
                               os.path.join(self.folder, exported)], capture_output=True, timeout=60)
        check(done.returncode == 0, f"the export of {sound} failed: {done.stderr.decode(errors='replace')}")
        snippet = subprocess.run([self.options.snippet_tool, "", exported.encode(), sound.encode()],
                                 capture_output=True, check=True, timeout=20).stdout
        return snippet

    def page(self, snippets, policy=None):
        # No charset: the page is read as Windows-1252, as hand-written pages often are.
        head = b"<!DOCTYPE html>\n<html><head><title>Visitor</title>\n"
        if policy:
            head += b'<meta http-equiv="Content-Security-Policy" content="' + policy.encode() + b'">\n'
        body = b'</head><body>\n<p id="text" style="margin:0;padding:20px">Welcome to my page.</p>\n'
        text = head + body + b"".join(snippets) + b'\n<p style="height:400px">More text.</p>\n</body></html>\n'
        with open(os.path.join(self.folder, "index.html"), "wb") as f:
            f.write(text)
        return "index.html"


def click(page, x, y):
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)


def click_on(page, selector):
    rect = page.evaluate(f"(() => {{ const r = document.querySelector({selector!r}).getBoundingClientRect(); "
                         "return [r.left, r.top, r.width, r.height]; })()")
    check(rect and rect[2] > 0 and rect[3] > 0, f"{selector} is not shown on the page")
    click(page, rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)


KEYS = {
    "a": {"key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65, "text": "a"},
    "Escape": {"key": "Escape", "code": "Escape", "windowsVirtualKeyCode": 27},
    "Tab": {"key": "Tab", "code": "Tab", "windowsVirtualKeyCode": 9},
    "Enter": {"key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "text": "\r"},
    " ": {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32, "text": " "},
}


def press(page, name):
    key = dict(KEYS[name])
    text = key.pop("text", None)
    if text is not None:
        page.call("Input.dispatchKeyEvent", type="keyDown", text=text, **key)
    else:
        page.call("Input.dispatchKeyEvent", type="rawKeyDown", **key)
    page.call("Input.dispatchKeyEvent", type="keyUp", **key)


def tap(page, x, y):
    page.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    page.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def control(page):
    return page.evaluate("(() => { const b = document.querySelector('button'); return b && !b.hidden && "
                         "getComputedStyle(b).display !== 'none' ? [b.textContent.trim(), "
                         "b.getAttribute('aria-pressed')] : null; })()")


def expect_playing(page, what):
    check(page.wait_for(PLAYING, 6), f"no sound after {what}")


def expect_silent(page, what, seconds=1.0):
    time.sleep(seconds)
    check(page.evaluate(SILENT), f"sound after {what}")


def expect_no_uncaught(page):
    errors = page.uncaught()
    check(not errors, f"uncaught errors on the page: {[e.get('text') for e in errors]}")


def load(browser, site, visit, snippets, policy=None):
    page = browser.open(site.url(visit.page(snippets, policy)))
    check(page.wait_for("document.readyState === 'complete'", 10), "the page did not load")
    time.sleep(0.3)
    expect_silent(page, "the page loaded, before any gesture", 0.2)
    return page


# The cases: each gets the browser, the site and the visit, and raises Failure.

def case_click(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")])
    click_on(page, "#text")
    expect_playing(page, "a click on the page's text")
    expect_no_uncaught(page)


def case_key(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")])
    press(page, "a")
    expect_playing(page, "a key press")


def case_tap(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")])
    page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
    tap(page, 40, 30)
    expect_playing(page, "a tap")
    expect_no_uncaught(page)


def case_escape_then_key(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")])
    press(page, "Escape")
    expect_silent(page, "Escape, which grants no activation")
    expect_no_uncaught(page)
    press(page, "a")
    expect_playing(page, "a key after Escape")
    expect_no_uncaught(page)


def case_control_by_keyboard(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")])
    check(control(page) is not None, "the page shows no control for the sound")
    for _ in range(5):
        if page.evaluate("document.activeElement === document.querySelector('button')"):
            break
        press(page, "Tab")
    check(page.evaluate("document.activeElement === document.querySelector('button')"),
          "Tab does not reach the sound's control")
    name, _ = control(page)
    check(name, "the control has no name")
    # Tab is a gesture, so the sound may be on by now; Enter turns it off either way.
    press(page, "Enter")
    expect_silent(page, "Enter on the control")
    check(control(page)[1] == "false", f"the control's state after Enter is {control(page)[1]}, not false")
    press(page, " ")
    expect_playing(page, "Space on the control")
    check(control(page)[1] == "true", f"the control's state after Space is {control(page)[1]}, not true")
    press(page, "Enter")
    expect_silent(page, "Enter on the control again")
    expect_no_uncaught(page)


def case_silence_first(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")])
    check(control(page) is not None, "the page shows no control for the sound")
    click_on(page, "button")
    expect_silent(page, "the visitor turned the sound off before it started")
    click_on(page, "#text")
    press(page, "a")
    expect_silent(page, "gestures after the visitor chose silence")
    expect_no_uncaught(page)


def case_strict_page(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")], "script-src 'self'")
    click_on(page, "#text")
    expect_playing(page, "a click on a page that allows only its own script files")
    check(control(page) is not None, "the strict page shows no control for the sound")


def case_no_script(browser, site, visit):
    page = load(browser, site, visit, [visit.export("tune")], "script-src 'none'")
    check(page.evaluate("document.querySelector('audio').controls"),
          "with scripts blocked the page shows no player")
    rect = page.evaluate("(() => { const r = document.querySelector('audio').getBoundingClientRect(); "
                         "return [r.left, r.top, r.width, r.height]; })()")
    # The native player's play button is at its left end.
    click(page, rect[0] + min(24, rect[2] / 2), rect[1] + rect[3] / 2)
    expect_playing(page, "a click on the native player's play button")


def case_odd_names(browser, site, visit):
    page = load(browser, site, visit, [visit.export("my tune #1")])
    click_on(page, "#text")
    expect_playing(page, "a click, for my tune #1.mp3")
    page = load(browser, site, visit, [visit.export("café")])
    click_on(page, "#text")
    expect_playing(page, "a click, for café.mp3 on a page with no charset")


def case_two_sounds(browser, site, visit):
    page = load(browser, site, visit, [visit.export("one"), visit.export("two")])
    check(page.evaluate("document.querySelectorAll('audio').length") == 2, "the page has not two sounds")
    click_on(page, "#text")
    expect_playing(page, "a click, for both sounds")
    buttons = page.evaluate("document.querySelectorAll('button').length")
    check(buttons == 2, f"two sounds have {buttons} controls")
    click_on(page, "button")
    time.sleep(0.5)
    paused = page.evaluate("[...document.querySelectorAll('audio')].map(a => a.paused)")
    check(paused == [True, False], f"the first control paused {paused}, not just the first sound")


CASES = {name[5:].replace("_", "-"): case for name, case in globals().items() if name.startswith("case_")}

GESTURE_CLOCK = """
window.__gesture = null; window.__sound = null;
addEventListener('pointerdown', () => { if (window.__gesture === null) window.__gesture = performance.now(); }, true);
document.addEventListener('playing', () => { if (window.__sound === null) window.__sound = performance.now(); }, true);
"""


def measure(options, label, browser, folder):
    """Bytes fetched before the first gesture, and the time from the gesture to sound."""
    visit = Visit(options, folder)
    snippet = visit.export("tune")
    size = os.path.getsize(os.path.join(folder, "tune.mp3"))
    rounds = []
    for _ in range(5):
        site = Site(folder)
        try:
            page = browser.open("about:blank")
            page.call("Page.addScriptToEvaluateOnNewDocument", source=GESTURE_CLOCK)
            page.call("Page.navigate", url=site.url(visit.page([snippet])))
            page.wait_for("document.readyState === 'complete'", 10)
            time.sleep(3)
            before = site.bytes_of(".mp3")
            click_on(page, "#text")
            page.wait_for("window.__sound !== null", 6)
            delay = page.evaluate("window.__sound - window.__gesture")
            rounds.append((before, delay))
            page.close()
        finally:
            site.close()
    delays = sorted(r[1] for r in rounds)
    print(f"figure {label}_file_size {size} bytes")
    print(f"figure {label}_bytes_before_gesture {rounds[-1][0]} bytes")
    print(f"figure {label}_gesture_to_playing_median {delays[len(delays) // 2]:.1f} ms")
    print(f"figure {label}_gesture_to_playing_max {delays[-1]:.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--snippet-tool", required=True)
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--label", default="snippet")
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    options = parser.parse_args()
    try:
        browser = cdp.Chromium()
    except cdp.CannotStart as reason:
        print(f"SKIP: {reason}")
        return SKIP
    folder = tempfile.mkdtemp(prefix="tunewick-visit-")
    site = None
    try:
        if options.measure:
            measure(options, options.label, browser, folder)
            return 0
        site = Site(folder)
        CASES[options.case](browser, site, Visit(options, folder))
        print(f"{options.case}: passed")
        return 0
    except Failure as failure:
        print(f"{options.case}: FAILED: {failure}")
        return 1
    finally:
        if site:
            site.close()
        browser.quit()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
