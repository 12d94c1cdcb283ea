#!/usr/bin/env python3
"""Starts Chromium or Firefox for a test or a benchmark and collects what a
page gives back: a result the page posts, or a screenshot.

Every browser runs in a session of its own with a temporary profile of its
own, and is ended by its PID with every process of its group, whatever
happens; Firefox runs on a private Xvfb (started with -displayfd, so never on
a display number guessed in advance), ended the same way. Pages post their
results to a server on 127.0.0.1 only. Each wait has a deadline, and a run
that misses it fails saying what it waited for (NoResult).

Python callers import it (tests/web_page_test.py, bench/web/run.py); the C++
tests and the shell scripts run its command line:

    tests/browser.py screenshot [--window 1024x768] [--timeout S] \\
        [--grow S] [--print-seconds] --output shot.png picture.svg

which writes Chromium's screenshot of a file (or an address) and ends with
status 0, or says why not and ends with status 1.
"""

import argparse
import fcntl
import http.server
import json
import mimetypes
import os
import pathlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

# Every Chromium run: no first-run page and no traffic of its own.
QUIET_FLAGS = ['--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync',
               '--disable-quic']
# Pages that go on drawing when many windows run at once.
UNTHROTTLED_FLAGS = ['--disable-background-timer-throttling',
                     '--disable-renderer-backgrounding',
                     '--disable-backgrounding-occluded-windows']
# What the page's scripts print (their errors too), on Chromium's stderr.
LOG_FLAGS = ['--enable-logging=stderr', '--v=0']
# WebGL through ANGLE on Mesa's llvmpipe.
LLVMPIPE_FLAGS = ['--use-gl=angle', '--use-angle=gl-egl',
                  '--ignore-gpu-blocklist']
# A screenshot of a file: the old rendering path of the C++ test and of
# tools/print-measure.sh, with no GPU process.
SCREENSHOT_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu',
                    '--hide-scrollbars']

FIREFOX_PREFS = {
    'webgl.force-enabled': True,  # llvmpipe is on Firefox's block list
    'browser.shell.checkDefaultBrowser': False,
    'browser.startup.homepage_override.mstone': 'ignore',
    'startup.homepage_welcome_url': '',
    'startup.homepage_welcome_url.additional': '',
    'browser.aboutwelcome.enabled': False,
    'datareporting.policy.dataSubmissionEnabled': False,
    'datareporting.healthreport.uploadEnabled': False,
    'toolkit.telemetry.reportingpolicy.firstRun': False,
    'app.update.auto': False,
    'extensions.update.enabled': False,
    'browser.safebrowsing.malware.enabled': False,
    'browser.safebrowsing.phishing.enabled': False,
    'network.captive-portal-service.enabled': False,
    'network.connectivity-service.enabled': False,
    'layout.css.devPixelsPerPx': '1.0',
}

GRACE_S = 10  # from SIGTERM to SIGKILL


class NoResult(Exception):
    """A run that missed its deadline or ended without its result: says what
    it waited for, with everything the browser printed (`log`)."""

    def __init__(self, message, log=''):
        super().__init__(message)
        self.log = log

    def __str__(self):
        text = self.args[0]
        if self.log:
            text += '\nthe browser said:\n' + self.log[-3000:]
        return text


# --- Processes --------------------------------------------------------------

def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def end_group(process):
    """Ends a process this module started with start_new_session, and every
    process of its group, by its PID: SIGTERM, and SIGKILL after GRACE_S.
    Until the leader is reaped its PID cannot be reused; after it, the
    group's ID is not reused while a process of the group lives."""
    if getattr(process, 'ended_by_group', False):
        return  # its group's ID may be another's by now
    pgid = process.pid
    if process.poll() is None:
        try:
            os.killpg(pgid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(GRACE_S)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(pgid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
    # What the leader left behind (Chromium's renderers, a GPU process).
    deadline = time.monotonic() + GRACE_S
    while _group_alive(pgid):
        late = time.monotonic() > deadline
        try:
            os.killpg(pgid, signal.SIGKILL if late else signal.SIGTERM)
        except ProcessLookupError:
            break
        time.sleep(0.1)
    process.ended_by_group = True


def start_xvfb(size, timeout=30):
    """A private Xvfb of `size` ("WxH"): (process, display). The server picks
    its display number itself and writes it to a pipe (-displayfd)."""
    read_end, write_end = os.pipe()
    try:
        process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0',
             size + 'x24', '-nolisten', 'tcp'], pass_fds=(write_end,),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
    finally:
        os.close(write_end)
    number = b''
    deadline = time.monotonic() + timeout
    with os.fdopen(read_end, 'rb', buffering=0) as f:
        while not number.endswith(b'\n'):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([f], [], [], left)[0]:
                break
            chunk = f.read(64)
            if not chunk:
                break  # Xvfb ended without a display
            number += chunk
    number = number.strip().decode()
    if not number.isdigit():
        end_group(process)
        raise NoResult(f'Xvfb wrote no display number to -displayfd within '
                       f'{timeout} s')
    return process, ':' + number


class Browser:
    """A browser this module started: its process (leading a group of its
    own), its temporary profile, what it prints, and the Xvfb it draws on
    if it has one. close() ends them all; then `log` holds the output."""

    def __init__(self, what, command, profile, env=None, xvfb=None,
                 pass_fds=()):
        self.what = what
        self.profile = profile
        self.xvfb = xvfb
        self.devtools = None
        self.log = None
        self._log_file = tempfile.TemporaryFile()
        try:
            self.process = subprocess.Popen(
                command, env=env, stdin=subprocess.DEVNULL,
                stdout=self._log_file, stderr=self._log_file,
                pass_fds=pass_fds, start_new_session=True)
        except BaseException:
            self._clean_up()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def ended(self):
        """The browser's exit status if it has ended, else None."""
        return self.process.poll()

    def close(self):
        if self.log is not None:
            return
        try:
            end_group(self.process)
        finally:
            if self.devtools:
                self.devtools.close()
            self._clean_up()

    def _clean_up(self):
        if self.xvfb:
            end_group(self.xvfb)
        shutil.rmtree(self.profile, ignore_errors=True)
        with self._log_file as f:
            f.seek(0)
            self.log = f.read().decode(errors='replace')


def chromium_path():
    return shutil.which('chromium') or 'chromium'


def _high_fd(fd):
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


def start_chromium(address, flags=(), window=(2000, 1200), devtools=False,
                   screen=None):
    """Headless Chromium (--headless=new) on `address` with QUIET_FLAGS and
    `flags`, in a window of `window` pixels; with `devtools`, its DevTools
    protocol on the Browser's `devtools`. With `screen` ("WxH"), not
    headless but in a window on a private Xvfb of that size, as a person
    starts it (with its blocklist of software GPUs)."""
    xvfb, env = None, None
    if screen:
        xvfb, display = start_xvfb(screen)
        env = dict(os.environ, DISPLAY=display)
        env.pop('WAYLAND_DISPLAY', None)
    profile = tempfile.mkdtemp(prefix='orbelane-chromium-')
    command = ([chromium_path()] + ([] if screen else ['--headless=new']) +
               [f'--user-data-dir={profile}'] + QUIET_FLAGS + list(flags) +
               [f'--window-size={window[0]},{window[1]}'])
    if hasattr(os, 'geteuid') and os.geteuid() == 0:
        command.append('--no-sandbox')  # Chromium refuses root otherwise
    if not devtools:
        return Browser('Chromium', command + [address], profile, env=env,
                       xvfb=xvfb)
    # The browser's ends above fd 9, so that putting them on 3 and 4 cannot
    # overwrite one with the other.
    to_read, to_browser = (_high_fd(fd) for fd in os.pipe())
    from_browser, to_write = (_high_fd(fd) for fd in os.pipe())
    try:
        started = Browser(
            'Chromium',
            ['bash', '-c', f'exec "$@" 3<&{to_read} 4>&{to_write}', 'bash'] +
            command + ['--remote-debugging-pipe', address], profile,
            env=env, xvfb=xvfb, pass_fds=(to_read, to_write))
    except BaseException:
        os.close(to_browser)
        os.close(from_browser)
        raise
    finally:
        os.close(to_read)
        os.close(to_write)
    started.devtools = DevTools(to_browser, from_browser)
    return started


def start_firefox(address, screen='1600x1200', window=(1500, 1100),
                  prefs=None):
    """Firefox ESR on `address`, in a window of `window` pixels on a private
    Xvfb of `screen`, with a new profile holding `prefs` (FIREFOX_PREFS)."""
    xvfb, display = start_xvfb(screen)
    profile = tempfile.mkdtemp(prefix='orbelane-firefox-')
    try:
        with open(os.path.join(profile, 'user.js'), 'w') as f:
            for key, value in (prefs or FIREFOX_PREFS).items():
                f.write(f'user_pref({json.dumps(key)}, '
                        f'{json.dumps(value)});\n')
        env = dict(os.environ, DISPLAY=display, MOZ_CRASHREPORTER_DISABLE='1')
        env.pop('WAYLAND_DISPLAY', None)
        return Browser(
            'Firefox',
            [shutil.which('firefox-esr') or 'firefox', '--no-remote',
             '--new-instance', '--profile', profile, '--width',
             str(window[0]), '--height', str(window[1]), address], profile,
            env=env, xvfb=xvfb)
    except BaseException:
        end_group(xvfb)
        shutil.rmtree(profile, ignore_errors=True)
        raise


class DevTools:
    """Chromium's DevTools protocol over the pipe of --remote-debugging-pipe:
    JSON messages ending in a zero byte, commands on the browser's fd 3 and
    answers and events on its fd 4. Each call waits `timeout` seconds at
    most for its answer."""

    def __init__(self, to_browser, from_browser, timeout=30):
        self.out = to_browser
        self.into = from_browser
        self.timeout = timeout
        self.next_id = 0
        self.pending = b''

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session
        data = json.dumps(message).encode() + b'\0'
        try:
            while data:
                data = data[os.write(self.out, data):]
        except OSError as error:
            raise NoResult(f'Chromium took no {method} on its DevTools pipe: '
                           f'{error}') from error
        deadline = time.monotonic() + self.timeout
        while True:
            while b'\0' not in self.pending:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self.into], [], [],
                                                  left)[0]:
                    raise NoResult(f'Chromium did not answer {method} on its '
                                   f'DevTools pipe within {self.timeout} s')
                chunk = os.read(self.into, 65536)
                if not chunk:
                    raise NoResult('Chromium closed its DevTools pipe '
                                   f'before answering {method}')
                self.pending += chunk
            text, self.pending = self.pending.split(b'\0', 1)
            answer = json.loads(text)
            if answer.get('id') == self.next_id:
                if 'error' in answer:
                    raise NoResult(f'{method}: {answer["error"]}')
                return answer['result']

    def attach_to_page(self, timeout):
        """A session on the browser's first page, once it has one."""
        deadline = time.monotonic() + timeout
        while True:
            pages = [t for t in self.call('Target.getTargets')['targetInfos']
                     if t['type'] == 'page']
            if pages:
                return self.call('Target.attachToTarget',
                                 targetId=pages[0]['targetId'],
                                 flatten=True)['sessionId']
            if time.monotonic() > deadline:
                raise NoResult(f'Chromium opened no page within {timeout} s')
            time.sleep(0.2)

    def evaluate(self, session, expression):
        return self.call('Runtime.evaluate', session, expression=expression,
                         returnByValue=True)['result'].get('value')

    def press(self, session, key):
        for kind in ('keyDown', 'keyUp'):
            self.call('Input.dispatchKeyEvent', session, type=kind, key=key,
                      code='Key' + key.upper(), text=key if kind == 'keyDown'
                      else '', windowsVirtualKeyCode=ord(key.upper()))

    def close(self):
        for end in (self.out, self.into):
            try:
                os.close(end)
            except OSError:
                pass  # what was left to send has nobody to read it


# --- The result server ------------------------------------------------------

class ResultServer:
    """Serves `files` ({path: bytes, or the name of a file read at each
    request}) on 127.0.0.1 only, and takes the JSON a page posts to
    /report/NAME (report_address(NAME))."""

    def __init__(self, files):
        self.files = dict(files)
        self.reports = {}
        self.arrived = threading.Condition()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def send(self, status, body, kind):
                self.send_response(status)
                self.send_header('Content-Type', kind)
                self.send_header('Content-Length', str(len(body)))
                self.send_header('Cache-Control', 'no-store')
                # Pages opened from file: post here too.
                self.send_header('Access-Control-Allow-Origin', '*')
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = urllib.parse.urlparse(self.path).path
                body = outer.files.get(path)
                if body is None:
                    self.send(404, b'no such file\n', 'text/plain')
                    return
                if not isinstance(body, bytes):
                    with open(body, 'rb') as f:
                        body = f.read()
                kind = mimetypes.guess_type(path)[0] or 'text/plain'
                if kind.startswith('text/'):
                    kind += '; charset=utf-8'
                self.send(200, body, kind)

            def do_POST(self):
                path = urllib.parse.urlparse(self.path).path
                length = int(self.headers.get('Content-Length', '0'))
                body = self.rfile.read(length)
                if not path.startswith('/report/'):
                    self.send(404, b'', 'text/plain')
                    return
                with outer.arrived:
                    outer.reports[path[len('/report/'):]] = json.loads(body)
                    outer.arrived.notify_all()
                self.send(200, b'', 'text/plain')

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.base = f'http://127.0.0.1:{self.httpd.server_address[1]}'
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def report_address(self, name):
        return f'{self.base}/report/{name}'

    def wait(self, name, timeout, browser=None):
        """The report `name`, once posted; NoResult if `timeout` seconds go
        by or `browser` ends first."""
        deadline = time.monotonic() + timeout
        with self.arrived:
            while name not in self.reports:
                ended = browser.ended() if browser else None
                if ended is not None:
                    raise NoResult(f'{browser.what} ended (status {ended}) '
                                   'before the page posted its result to '
                                   f'{self.report_address(name)}')
                if time.monotonic() > deadline:
                    raise NoResult(f'waited {timeout} s for the page to post '
                                   'its result to '
                                   f'{self.report_address(name)}; it did not')
                self.arrived.wait(1.0)
            return self.reports[name]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def collect(server, name, start, timeout):
    """Starts a browser with start() and waits for its page to post `name`
    to `server`: (the report, everything the browser printed). The browser
    is ended either way; NoResult, holding what it printed, when no report
    came."""
    started = start()
    try:
        report = server.wait(name, timeout, started)
    except NoResult as failure:
        started.close()
        failure.log = started.log
        raise
    finally:
        started.close()
    return report, started.log


# --- Screenshots ------------------------------------------------------------

def screenshot(target, output, window=(1024, 768), timeout=120, grow=0):
    """Chromium's screenshot of `target` (a file, or an address) at `window`
    pixels, written to `output`, taken `grow` seconds of the page's own time
    after it loaded (Chromium's virtual time: its timers run as fast as it
    can run them): the seconds Chromium took, from its start to its end. NoResult when Chromium fails, leaves no
    picture, or has not finished after `timeout` seconds."""
    if '://' not in target:
        target = pathlib.Path(target).resolve().as_uri()
    output = os.path.abspath(output)
    if os.path.exists(output):
        os.remove(output)  # so that an old picture is not taken for new
    profile = tempfile.mkdtemp(prefix='orbelane-chromium-')
    command = ([chromium_path()] + SCREENSHOT_FLAGS +
               [f'--user-data-dir={profile}',
                f'--window-size={window[0]},{window[1]}',
                f'--screenshot={output}'] +
               ([f'--virtual-time-budget={round(grow * 1000)}'] if grow > 0
                else []) + [target])
    start = time.monotonic()
    with Browser('Chromium', command, profile) as started:
        try:
            status = started.process.wait(timeout)
        except subprocess.TimeoutExpired:
            status = None
        took = time.monotonic() - start
    what = f'the screenshot of {target} to {output}'
    if status is None:
        raise NoResult(f'Chromium did not write {what} within {timeout} s',
                       started.log)
    if status != 0:
        raise NoResult(f'Chromium ended with status {status} before writing '
                       f'{what}', started.log)
    if not os.path.isfile(output) or os.path.getsize(output) == 0:
        raise NoResult(f'Chromium ended with status 0 but did not write '
                       f'{what}', started.log)
    return took


def size(text):
    width, _, height = text.partition('x')
    return int(width), int(height)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest='command', required=True)
    shot = commands.add_parser(
        'screenshot', help="Chromium's screenshot of a file or an address")
    shot.add_argument('target', help='a file, or an address')
    shot.add_argument('--output', required=True, help='the PNG to write')
    shot.add_argument('--window', type=size, default=(1024, 768),
                      help='WxH, the window and so the picture (1024x768)')
    shot.add_argument('--timeout', type=float, default=120,
                      help='seconds Chromium has (120)')
    shot.add_argument('--grow', type=float, default=0,
                      help="seconds of the page's time before the shot (0)")
    shot.add_argument('--print-seconds', action='store_true',
                      help='print the seconds Chromium took')
    args = parser.parse_args(argv)
    try:
        took = screenshot(args.target, args.output, args.window, args.timeout,
                          args.grow)
    except NoResult as failure:
        print(f'browser.py: {failure}', file=sys.stderr)
        return 1
    if args.print_seconds:
        print(f'{took:.3f}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
