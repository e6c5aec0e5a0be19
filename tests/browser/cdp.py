"""Headless browsers driven with the standard library only: Chromium over its DevTools protocol,
Firefox over WebDriver BiDi. Both give pages with the same few methods."""

import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request



def end_browser(process, profile):
    """Ends a browser and removes its profile."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    # Helper processes may still write into the profile for a moment after the browser ended.
    for _ in range(20):
        shutil.rmtree(profile, ignore_errors=True)
        if not os.path.exists(profile):
            break
        time.sleep(0.1)

class CannotStart(Exception):
    """The browser is missing or would not start: the tests skip."""


class WebSocket:
    """Just enough of RFC 6455 for the protocol's text messages."""

    def __init__(self, url, timeout=30):
        parts = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {parts.path} HTTP/1.1\r\nHost: {parts.netloc}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise CannotStart("the browser closed the DevTools connection")
            reply += chunk
        if b" 101 " not in reply.split(b"\r\n", 1)[0]:
            raise CannotStart("the browser refused the DevTools connection")
        self.buffer = reply.split(b"\r\n\r\n", 1)[1]

    def send(self, text):
        data = text.encode()
        header = bytes([0x81])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the browser went away")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(length)
            opcode = first & 0x0F
            if opcode == 8:
                raise ConnectionError("the browser closed the connection")
            if opcode in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return message.decode()


KEYS = {
    "a": {"key": "a", "code": "KeyA", "windowsVirtualKeyCode": 65, "text": "a"},
    "Escape": {"key": "Escape", "code": "Escape", "windowsVirtualKeyCode": 27},
    "Tab": {"key": "Tab", "code": "Tab", "windowsVirtualKeyCode": 9},
    "Enter": {"key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "text": "\r"},
    " ": {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32, "text": " "},
}
# WebDriver's code points for the same keys.
WEBDRIVER_KEYS = {"a": "a", "Escape": "\ue00c", "Tab": "\ue004", "Enter": "\ue007", " ": " "}


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Page:
    """One tab: commands, and the events seen so far."""

    def __init__(self, socket_url):
        self.ws = WebSocket(socket_url)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url, prelude=None):
        if prelude:
            self.call("Page.addScriptToEvaluateOnNewDocument", source=prelude)
        self.call("Page.navigate", url=url)

    def mouse_click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def key(self, name):
        key = dict(KEYS[name])
        text = key.pop("text", None)
        if text is not None:
            self.call("Input.dispatchKeyEvent", type="keyDown", text=text, **key)
        else:
            self.call("Input.dispatchKeyEvent", type="rawKeyDown", **key)
        self.call("Input.dispatchKeyEvent", type="keyUp", **key)

    def touch_tap(self, x, y):
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def wait_for(self, expression, seconds):
        """True once expression holds, False when it has not within seconds."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.evaluate(expression):
                return True
            time.sleep(0.05)
        return False

    def uncaught(self):
        self.call("Runtime.evaluate", expression="0")
        return [e["params"]["exceptionDetails"] for e in self.events if e["method"] == "Runtime.exceptionThrown"]

    def close(self):
        self.ws.sock.close()


class Chromium:
    """A headless browser whose sound starts only after a gesture, as on a visitor's machine."""

    def __init__(self):
        program = find_chromium()
        if program is None:
            raise CannotStart("no chromium on the path (Debian package chromium)")
        self.profile = tempfile.mkdtemp(prefix="tunewick-chromium-")
        arguments = [program, "--headless=new", "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
                     "--autoplay-policy=user-gesture-required", "--no-first-run", "--no-default-browser-check",
                     "--disable-gpu", "--disable-extensions", "--mute-audio", "about:blank"]
        # Chromium refuses to run as root inside its sandbox.
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        end = time.monotonic() + 20
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self.process.poll() is not None or time.monotonic() > end:
                error = self.process.stderr.read().decode(errors="replace")[-500:] if self.process.poll() else ""
                self.quit()
                raise CannotStart(f"chromium did not start: {error.strip()}")
            time.sleep(0.05)
        time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.readline())

    def open(self, url):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?{urllib.parse.quote(url, safe='')}",
                                         method="PUT")
        with urllib.request.urlopen(request, timeout=20) as reply:
            target = json.load(reply)
        page = Page(target["webSocketDebuggerUrl"])
        page.call("Runtime.enable")
        page.call("Page.enable")
        return page

    def quit(self):
        end_browser(self.process, self.profile)


class FirefoxPage:
    """One tab of Firefox over WebDriver BiDi, with the methods of Page."""

    def __init__(self, ws, context):
        self.ws = ws
        self.context = context
        self.next_id = 0
        self.events = []

    def command(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise RuntimeError(f"{method}: {message.get('error')}: {message.get('message')}")
                return message.get("result", {})
            if message.get("type") == "event":
                self.events.append(message)

    def evaluate(self, expression):
        # Values come back as JSON, like Chromium's by-value results.
        result = self.command("script.evaluate", expression=f"(async () => JSON.stringify(await ({expression})))()",
                              target={"context": self.context}, awaitPromise=True)
        if result.get("type") != "success":
            raise RuntimeError(f"{expression}: {result.get('exceptionDetails')}")
        text = result["result"].get("value")
        return None if text is None else json.loads(text)

    def wait_for(self, expression, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.evaluate(expression):
                return True
            time.sleep(0.05)
        return False

    def navigate(self, url, prelude=None):
        if prelude:
            self.command("script.addPreloadScript", functionDeclaration=f"() => {{ {prelude} }}",
                         contexts=[self.context])
        self.command("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def uncaught(self):
        self.evaluate("0")
        return [{"text": e["params"].get("text")} for e in self.events
                if e.get("method") == "log.entryAdded" and e["params"].get("type") == "javascript"
                and e["params"].get("level") == "error"]

    def _pointer(self, kind, x, y):
        self.command("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": kind, "parameters": {"pointerType": kind},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)}, {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}])

    def mouse_click(self, x, y):
        self._pointer("mouse", x, y)

    def touch_tap(self, x, y):
        self._pointer("touch", x, y)

    def key(self, name):
        value = WEBDRIVER_KEYS[name]
        self.command("input.performActions", context=self.context, actions=[{
            "type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": value},
                                                         {"type": "keyUp", "value": value}]}])

    def close(self):
        self.command("browsingContext.close", context=self.context)


class Firefox:
    """A headless Firefox that blocks audible autoplay, as it does for a visitor by default."""

    def __init__(self):
        program = shutil.which("firefox-esr") or shutil.which("firefox")
        if program is None:
            raise CannotStart("no firefox-esr on the path (Debian package firefox-esr)")
        self.profile = tempfile.mkdtemp(prefix="tunewick-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for name, value in {"media.autoplay.default": 1, "media.autoplay.blocking_policy": 0,
                                "browser.shell.checkDefaultBrowser": False,
                                "datareporting.policy.dataSubmissionEnabled": False,
                                "toolkit.telemetry.reportingpolicy.firstRun": False,
                                "browser.aboutwelcome.enabled": False}.items():
                prefs.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.process = subprocess.Popen([program, "--headless", "--no-remote", "--profile", self.profile,
                                         "--remote-debugging-port", "0", "about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        address = None
        end = time.monotonic() + 30
        told = b""
        while address is None:
            line = self.process.stderr.readline()
            if not line or time.monotonic() > end:
                self.quit()
                raise CannotStart(f"firefox did not start: {told.decode(errors='replace')[-300:]}")
            told += line
            if b"WebDriver BiDi listening on " in line:
                address = line.split(b"listening on ")[1].strip().decode()
        threading.Thread(target=self.process.stderr.read, daemon=True).start()
        self.ws = WebSocket(address + "/session")
        self.session = FirefoxPage(self.ws, None)
        self.session.command("session.new", capabilities={})
        self.session.command("session.subscribe", events=["log.entryAdded"])

    def open(self, url):
        context = self.session.command("browsingContext.create", type="tab")["context"]
        page = FirefoxPage(self.ws, context)
        page.events = self.session.events
        page.next_id = self.session.next_id + 1000
        self.session.next_id = page.next_id + 1000
        page.navigate(url)
        return page

    def quit(self):
        end_browser(self.process, self.profile)
