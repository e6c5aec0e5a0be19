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

    def export(self, name, loop=False, seconds=6.0, extension="mp3"):
        """Exports a sine tone as NAME.EXTENSION and gives the snippet for it."""
        if self.options.sound:
            sound = name + os.path.splitext(self.options.sound)[1]
            shutil.copyfile(self.options.sound, os.path.join(self.folder, sound))
        else:
            sound = name + ".wav"
            # 441 Hz fits a whole number of cycles into every tenth of a second: a loop has no seam.
            write_sine(os.path.join(self.folder, sound), seconds, 441.0)
        exported = name + "." + extension
        loop_option = ["--loop"] if loop else []
        done = subprocess.run([self.options.program, "--export-web-audio", *loop_option,
                               os.path.join(self.folder, sound), os.path.join(self.folder, exported)],
                              capture_output=True, timeout=60)
        check(done.returncode == 0, f"the export of {sound} failed: {done.stderr.decode(errors='replace')}")
        snippet = subprocess.run([self.options.snippet_tool, "", exported.encode(), sound.encode(),
                                  *(["loop"] if loop else [])], capture_output=True, check=True, timeout=20).stdout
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
    page.mouse_click(x, y)


def click_on(page, selector):
    rect = page.evaluate(f"(() => {{ const r = document.querySelector({selector!r}).getBoundingClientRect(); "
                         "return [r.left, r.top, r.width, r.height]; })()")
    check(rect and rect[2] > 0 and rect[3] > 0, f"{selector} is not shown on the page")
    click(page, rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)


def press(page, name):
    page.key(name)


def tap(page, x, y):
    page.touch_tap(x, y)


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


def load(browser, site, visit, snippets, policy=None, prelude=None):
    if prelude:
        page = browser.open("about:blank")
        page.navigate(site.url(visit.page(snippets, policy)), prelude)
    else:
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


def case_test_page(browser, site, visit):
    """The window's own test page server, as Test in Browser starts it."""
    visit.export("tune")
    check(visit.options.page_server, "no --page-server given")
    server = subprocess.Popen([visit.options.page_server, os.path.join(visit.folder, "tune.mp3"), "tune.wav"],
                              stdout=subprocess.PIPE)
    try:
        url = server.stdout.readline().decode().strip()
        check(url.startswith("http://127.0.0.1:"), f"the server told no address but {url!r}")
        page = browser.open(url)
        check(page.wait_for("document.readyState === 'complete'", 10), "the test page did not load")
        check(control(page) is not None, "the test page shows no control: its script was not served")
        click_on(page, "#text")
        expect_playing(page, "a click on the test page")
        # Seeking asks for a piece of the file, which the server must give.
        page.evaluate("document.querySelector('audio').currentTime = 4")
        check(page.wait_for("document.querySelector('audio').currentTime >= 4.1", 6), "seeking on the test page failed")
    finally:
        server.terminate()
        server.wait(10)


# Records what the page's Web Audio loops hold: how much silence and how large a step at the
# loop point, beside the largest step inside the sound.
LOOP_WATCH = """
window.__contexts = []; window.__loops = [];
const OwnContext = window.AudioContext;
window.AudioContext = class extends OwnContext {
  constructor(...options) { super(...options); window.__contexts.push(this); }
};
const ownStart = AudioBufferSourceNode.prototype.start;
AudioBufferSourceNode.prototype.start = function (...options) {
  const sound = this.buffer, d = sound.getChannelData(0);
  let lead = 0; while (lead < d.length && Math.abs(d[lead]) < 1e-3) lead++;
  let trail = 0; while (trail < d.length && Math.abs(d[d.length - 1 - trail]) < 1e-3) trail++;
  let inside = 0; for (let i = 1; i < d.length; i++) inside = Math.max(inside, Math.abs(d[i] - d[i - 1]));
  window.__loops.push({loop: this.loop, seconds: sound.duration, rate: sound.sampleRate, lead, trail,
                       seam: Math.abs(d[0] - d[d.length - 1]), inside});
  return ownStart.apply(this, options);
};
"""


def loop_figures(page, seconds):
    check(page.wait_for("window.__loops.length > 0", 8), "the looped sound never reached the Web Audio loop")
    found = page.evaluate("window.__loops[0]")
    check(found["loop"], "the Web Audio source does not loop")
    # One silent sample is the sine's own zero at the start.
    silence = (max(found["lead"] - 1, 0) + found["trail"]) / found["rate"] * 1000
    extra = (found["seconds"] - seconds) * 1000
    return silence, extra, found


def case_loop(browser, site, visit):
    for extension in ("mp3", "ogg"):
        snippet = visit.export("tune", loop=True, seconds=3.0, extension=extension)
        page = load(browser, site, visit, [snippet], prelude=LOOP_WATCH)
        click_on(page, "#text")
        check(page.wait_for(f"({PLAYING}) || window.__loops.length > 0", 6), "no sound after a click on a looped sound")
        running = page.wait_for("window.__contexts.length > 0 && window.__contexts[0].state === 'running'", 5)
        if not running and isinstance(page, cdp.FirefoxPage):
            # Headless Firefox without a sound device never runs an AudioContext: the element
            # must go on looping instead.
            print(f"{extension}: Firefox's AudioContext does not run here; the element's loop is checked")
            check(page.evaluate("document.querySelector('audio').loop"), "the element does not loop")
            check(page.wait_for("document.querySelector('audio').currentTime < 1 && "
                                "!document.querySelector('audio').paused", 8), "the element did not loop")
            page.close()
            continue
        silence, extra, found = loop_figures(page, 3.0)
        check(silence <= 1.0, f"{extension}: {silence:.2f} ms of silence at the loop point")
        check(abs(extra) <= 1.0, f"{extension}: the loop is {extra:.2f} ms longer than the sound")
        check(found["seam"] <= 1.5 * found["inside"], f"{extension}: a step of {found['seam']:.3f} at the loop point")
        check(page.wait_for("window.__contexts[0].state === 'running'", 3), "the Web Audio loop is not heard")
        check(page.evaluate("document.querySelector('audio').paused"), "the element plays beside the Web Audio loop")
        click_on(page, "button")
        check(page.wait_for("window.__contexts[0].state === 'suspended'", 3), "the control does not pause the loop")
        click_on(page, "button")
        check(page.wait_for("window.__contexts[0].state === 'running'", 3), "the control does not resume the loop")
        expect_no_uncaught(page)
        page.close()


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
            page.navigate(site.url(visit.page([snippet])), GESTURE_CLOCK)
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


ELEMENT_LOOP_GAP = """
(async () => {
  const a = document.querySelector('audio');
  a.loop = true;
  const context = new AudioContext();
  const source = context.createMediaElementSource(a);
  const tap = context.createScriptProcessor(1024, 2, 1);
  let heard = false, run = 0, longest = 0;
  tap.onaudioprocess = event => {
    for (const sample of event.inputBuffer.getChannelData(0)) {
      if (Math.abs(sample) >= 1e-3) { heard = true; longest = Math.max(longest, run); run = 0; }
      else if (heard) run++;
    }
  };
  source.connect(tap);
  tap.connect(context.destination);
  await a.play();
  await new Promise(done => setTimeout(done, 7500));
  a.pause();
  return longest / context.sampleRate * 1000;
})()
"""


def measure_loops(options, browser, folder):
    """The silence at the loop point: the element's loop attribute beside the snippet's loop."""
    for extension in ("mp3", "ogg"):
        visit = Visit(options, folder)
        site = Site(folder)
        try:
            snippet = visit.export("loop", loop=True, seconds=3.0, extension=extension)
            page = load(browser, site, visit, [snippet], prelude=LOOP_WATCH)
            click_on(page, "#text")
            silence, extra, found = loop_figures(page, 3.0)
            print(f"figure web_audio_loop_{extension}_silence {silence:.2f} ms")
            print(f"figure web_audio_loop_{extension}_length_error {extra:.2f} ms")
            print(f"figure web_audio_loop_{extension}_seam_step_over_largest_step {found['seam'] / found['inside']:.2f} x")
            page.close()
            plain = f'<audio src="loop.{extension}" preload="auto"></audio>'.encode()
            page = load(browser, site, visit, [plain])
            result = page.call("Runtime.evaluate", expression=ELEMENT_LOOP_GAP, awaitPromise=True,
                               returnByValue=True, userGesture=True)
            print(f"figure element_loop_{extension}_silence {result['result'].get('value', -1):.2f} ms")
            page.close()
        finally:
            site.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--snippet-tool", required=True)
    parser.add_argument("--page-server", help="the test page server, for the test-page case")
    parser.add_argument("--browser", choices=("chromium", "firefox"), default="chromium")
    parser.add_argument("--measure", action="store_true")
    parser.add_argument("--label", default="snippet")
    parser.add_argument("--loops", action="store_true", help="with --measure: the silence at loop points too")
    parser.add_argument("--sound", help="with --measure: this sound file (MIDI or wave) instead of a sine tone")
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    options = parser.parse_args()
    try:
        browser = cdp.Firefox() if options.browser == "firefox" else cdp.Chromium()
    except cdp.CannotStart as reason:
        print(f"SKIP: {reason}")
        return SKIP
    folder = tempfile.mkdtemp(prefix="tunewick-visit-")
    site = None
    try:
        if options.measure:
            measure(options, options.label, browser, folder)
            if options.loops and options.browser == "chromium":
                measure_loops(options, browser, folder)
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
