#!/usr/bin/env python3
"""The web page in real browsers, against orbelane-still's pictures.

Each run opens the page inside a small frame page served on 127.0.0.1, so the
canvas has an exact size whatever the browser's own window holds. The frame
page reads the canvas (toDataURL) at given ticks, the moment the page
announces them, and posts what it read back to the server.

Chromium draws through ANGLE on Mesa's llvmpipe, and once with its default
software renderer (SwiftShader); Firefox ESR draws on llvmpipe in a window on
a private Xvfb. One Chromium run presses f through the DevTools protocol,
whose key presses the page takes for a person's. Six runs, three in each
browser, lose the page's WebGL context (WEBGL_lose_context) while it grows,
at rest, and while it grows with a change of size, and give it back. Runs
without WebGL (Chromium in a window on Xvfb, which blocklists its software
GPU as where there is no usable one, and headless with --disable-webgl and
with --use-gl=disabled; Firefox with webgl.disabled), and one whose WebGL
links no program, draw with Canvas2D: close to the still's grey, not its
bytes; one of them changes size and one presses f. The runs go at
once, Firefox's one at a time, and the tests then check what each run read.
tests/browser.py starts and ends the browsers and takes the reports.

    tests/web_page_test.py --page build-web/page/orbelane.html \
        --still build-native/orbelane-still
"""

import argparse
import base64
import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

sys.dont_write_bytecode = True  # tests/browser.py, without a __pycache__
import browser  # noqa: E402

RUN_TIMEOUT_S = 420  # 2,000 ticks take a minute at the page's cadence
LLVMPIPE_FLAGS = browser.LLVMPIPE_FLAGS
# Every Chromium run: many windows at once keep drawing, and the page's
# script errors are in what Chromium prints.
PAGE_FLAGS = browser.UNTHROTTLED_FLAGS + browser.LOG_FLAGS

FRAME_PAGE = r"""<!doctype html>
<html><head><meta charset="utf-8"><title>frame</title></head>
<body style="margin:0">
<script>
'use strict';
const q = new URLSearchParams(location.search);
const reads = (q.get('reads') || '').split(',').filter(Boolean).map(Number);
const last = Math.max(0, ...reads);
const resize = q.get('resize'); // "K:WxH", the frame's size after tick K
// "K": the page's WebGL context is lost after tick K and given back 300 ms
// later; "rest": the same once the page rests, read again when it is redrawn.
const lose = q.get('lose');
const lostResize = q.get('lostResize'); // "WxH", the frame's size while lost
const result = { snapshots: [], errors: [] };
let posted = false;
function post() {
  if (posted) return;
  posted = true;
  fetch(q.get('report'), { method: 'POST', body: JSON.stringify(result) });
}
// Presses s in the page and catches the download it starts: its file name
// and the PNG it holds, as result[key]; then calls done.
function saveWithKey(win, key = 'saved', done = post) {
  win.HTMLAnchorElement.prototype.click = function () {
    const name = this.download;
    win.fetch(this.href).then((r) => r.blob()).then((blob) => {
      const reader = new FileReader();
      reader.onload = () => {
        result[key] = { name, png: reader.result };
        done();
      };
      reader.readAsDataURL(blob);
    });
  };
  win.dispatchEvent(new win.KeyboardEvent('keydown', { key: 's' }));
}
// Loses the page's WebGL context and gives it back, noting what the page
// says (its ticks, what its canvas shows, its title) at the loss and at every
// change of the canvas after it, reading the canvas and pressing s at the
// first of these. Calls done once the page is back to where it was.
function loseContext(win, canvas, gl, snapshot, done) {
  const page = win.orbelane;
  const extension = gl.getExtension('WEBGL_lose_context');
  if (!extension) {
    result.errors.push('no WEBGL_lose_context');
    post();
    return;
  }
  const before = page.ticks;
  const said = [];
  result.loss = { said, before };
  const note = (when) => said.push({ when, ticks: page.ticks,
      drawn: page.drawn, redrawing: page.redrawing, resting: page.resting,
      title: win.document.title });
  let saving = true, restoring = false, back = false;
  const maybeDone = () => {
    if (back && !saving) done();
  };
  canvas.addEventListener('webglcontextlost', () => {
    note('lost');
    if (lostResize) {
      const [w, h] = lostResize.split('x');
      win.addEventListener('resize', () => note('resized'), { once: true });
      frame.style.width = w + 'px';
      frame.style.height = h + 'px';
    }
    setTimeout(() => {
      note('restoring');
      restoring = true;
      extension.restoreContext();
    }, 300);
  }, { once: true });
  let first = true;
  win.addEventListener('orbelanedrawn', () => {
    if (!restoring || back) return;
    note('drawn');
    if (first) {
      first = false;
      snapshot('redrawing', page.drawn);
      saveWithKey(win, 'savedWhileRedrawn', () => {
        saving = false;
        maybeDone();
      });
    }
    if (!page.redrawing && page.drawn === before) {
      back = true;
      maybeDone();
    }
  });
  extension.loseContext();
}
const frame = document.createElement('iframe');
frame.style.cssText = 'border:0;display:block;width:' + q.get('w') +
    'px;height:' + q.get('h') + 'px';
frame.src = q.get('page');
frame.onload = () => {
  const win = frame.contentWindow;
  const doc = win.document;
  result.text = win.orbelane ? '' : doc.body.textContent.trim();
  result.elements = doc.body.querySelectorAll('*').length;
  result.title = doc.title;
  // What the page shows besides its scripts, now and after the last tick.
  const shown = () => [...doc.body.children]
      .filter((e) => e.tagName !== 'SCRIPT' && e.tagName !== 'NOSCRIPT')
      .map((e) => e.id || e.tagName);
  result.shownAtStart = shown();
  win.addEventListener('error', (e) => result.errors.push(String(e.message)));
  const canvas = doc.getElementById('canvas');
  if (!win.orbelane || !canvas) {
    result.href = win.location.href;
    post();
    return;
  }
  const gl = canvas.getContext('webgl');
  result.context = gl ? 'webgl' : (canvas.getContext('2d') ? '2d' : 'none');
  const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
  result.renderer = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) :
                           (gl ? gl.getParameter(gl.RENDERER) : 'none');
  result.devicePixelRatio = win.devicePixelRatio;
  const snapshot = (label, ticks = win.orbelane.ticks) =>
    result.snapshots.push({ label, ticks, width: canvas.width,
                            height: canvas.height,
                            png: canvas.toDataURL('image/png') });
  win.addEventListener('orbelanetick', (event) => {
    const ticks = event.detail;
    if (lose === String(ticks))
      loseContext(win, canvas, gl, snapshot, () => {});
    if (reads.includes(ticks)) snapshot('ticks');
    if (resize && ticks === Number(resize.split(':')[0])) {
      const [w, h] = resize.split(':')[1].split('x');
      win.addEventListener('resize', () => snapshot('resized'), { once: true });
      frame.style.width = w + 'px';
      frame.style.height = h + 'px';
    }
    if (ticks === last) {
      result.href = win.location.href;
      // A resting page draws no more: a tick after the last would show here.
      setTimeout(() => {
        result.resting = win.orbelane.resting;
        result.ticksLater = win.orbelane.ticks;
        result.shownAtEnd = shown();
        result.titleAtEnd = doc.title;
        if (lose === 'rest') {
          result.titleBeforeLoss = doc.title;
          loseContext(win, canvas, gl, snapshot, () => {
            // Redrawn: read again as the page rests.
            setTimeout(() => {
              result.resting = win.orbelane.resting;
              result.ticksLater = win.orbelane.ticks;
              result.titleAtEnd = doc.title;
              snapshot('redrawn');
              if (q.get('save')) saveWithKey(win);
              else post();
            }, 300);
          });
          return;
        }
        if (q.get('save')) {
          saveWithKey(win);
          return;
        }
        if (!resize) {
          post();
          return;
        }
        // A picture at rest is drawn again at its new size: read once
        // the canvas shows every tick again.
        const page = win.orbelane;
        const readWhenBack = () => {
          if (page.redrawing) return false;
          snapshot('resized at rest', page.drawn);
          post();
          return true;
        };
        win.addEventListener('resize', () => {
          if (readWhenBack()) return;
          const whenDrawn = () => {
            if (readWhenBack())
              win.removeEventListener('orbelanedrawn', whenDrawn);
          };
          win.addEventListener('orbelanedrawn', whenDrawn);
        }, { once: true });
        frame.style.width = '700px';
        frame.style.height = '500px';
      }, 300);
    }
  });
};
document.body.appendChild(frame);
</script>
</body></html>
"""


# --- PNG --------------------------------------------------------------------

def decode_png(data):
    """(width, height, channels, rows) of an 8-bit PNG, grey, RGB or RGBA."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 6: 4}.get(colour)
    assert depth == 8 and channels and not interlace, header
    raw = zlib.decompress(b''.join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind, line = raw[base], bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def greys_of(png):
    """(width, height, greys) of a grey PNG or of a canvas whose red, green
    and blue agree; None for the greys when they do not."""
    width, height, channels, rows = decode_png(png)
    greys = bytearray()
    for row in rows:
        if channels == 1:
            greys += row
            continue
        red = row[0::channels]
        if row[1::channels] != red or row[2::channels] != red:
            return width, height, None
        greys += red
    return width, height, bytes(greys)


def png_of_data_url(url):
    prefix = 'data:image/png;base64,'
    assert url.startswith(prefix), url[:40]
    return base64.b64decode(url[len(prefix):])


# --- Browsers ---------------------------------------------------------------

def frame_address(base, page, width, height, reads, report, resize=None,
                  save=False, lose=None, lost_resize=None):
    query = {'page': page, 'w': width, 'h': height,
             'reads': ','.join(map(str, reads)), 'report': report}
    if resize:
        query['resize'] = resize
    if lose:
        query['lose'] = lose
    if lost_resize:
        query['lostResize'] = lost_resize
    if save:
        query['save'] = '1'
    return base + '/frame.html?' + urllib.parse.urlencode(query)


def run_chromium(server, name, address, flags, screen=None):
    return browser.collect(
        server, name, lambda: browser.start_chromium(
            address, PAGE_FLAGS + list(flags), screen=screen), RUN_TIMEOUT_S)


def run_firefox(server, name, address, prefs=None):
    return browser.collect(server, name,
                           lambda: browser.start_firefox(address, prefs=prefs),
                           RUN_TIMEOUT_S)


def run_chromium_keys(address, flags=LLVMPIPE_FLAGS):
    """Presses f twice in the page with keys the page takes for a person's,
    and says whether it was full screen after each press, and whether the
    page draws with WebGL."""
    report = {}
    with browser.start_chromium(address, PAGE_FLAGS + list(flags),
                                devtools=True) as started:
        try:
            tools = started.devtools
            deadline = time.monotonic() + 60
            session = tools.attach_to_page(60)
            full = 'Boolean(document.fullscreenElement)'
            while not tools.evaluate(session, 'Boolean(window.orbelane && '
                                     'window.orbelane.ticks > 0)'):
                if time.monotonic() > deadline:
                    raise browser.NoResult('the page did not tick within '
                                           '60 s of starting Chromium')
                time.sleep(0.2)
            report['webgl'] = tools.evaluate(
                session, "Boolean(document.getElementById('canvas')"
                ".getContext('webgl'))")
            report['fullBefore'] = tools.evaluate(session, full)
            for press in ('fullAfterF', 'fullAfterSecondF'):
                tools.press(session, 'f')
                wanted = press == 'fullAfterF'
                until = time.monotonic() + 5
                while (tools.evaluate(session, full) != wanted and
                       time.monotonic() < until):
                    time.sleep(0.1)
                report[press] = tools.evaluate(session, full)
        except browser.NoResult as failure:
            started.close()
            failure.log = started.log
            raise
    return report, started.log


# A WebGL that makes a context but links no program, as a broken driver's.
UNLINKABLE = '''
const linked = WebGLRenderingContext.prototype.getProgramParameter;
WebGLRenderingContext.prototype.getProgramParameter = function (p, name) {
  return name === this.LINK_STATUS ? false : linked.call(this, p, name);
};'''


def run_chromium_unlinkable(server, name, address):
    """The frame page at `address` in Chromium on llvmpipe whose WebGL
    links no program, in every frame from its start."""
    def start():
        started = browser.start_chromium('about:blank',
                                         PAGE_FLAGS + LLVMPIPE_FLAGS,
                                         devtools=True)
        try:
            tools = started.devtools
            session = tools.attach_to_page(60)
            tools.call('Page.enable', session)
            tools.call('Page.addScriptToEvaluateOnNewDocument', session,
                       source=UNLINKABLE)
            tools.call('Page.navigate', session, url=address)
        except BaseException:
            started.close()
            raise
        return started
    return browser.collect(server, name, start, RUN_TIMEOUT_S)


# --- The runs ---------------------------------------------------------------

class Runs:
    """Every browser run, started once; the tests read their reports."""
    page = None
    still = None
    reports = {}
    logs = {}
    failures = {}  # what each run without a report waited for
    stills = {}

    @classmethod
    def start(cls):
        cls.server = browser.ResultServer({
            '/page/orbelane.html': cls.page,
            '/frame.html': FRAME_PAGE.encode()})
        cls.folder = tempfile.mkdtemp(prefix='orbelane-web-')
        # The page and a frame page as files, for the runs from disk.
        shutil.copy(cls.page, os.path.join(cls.folder, 'orbelane.html'))
        with open(os.path.join(cls.folder, 'frame.html'), 'w') as f:
            f.write(FRAME_PAGE)
        server = cls.server
        base = server.base
        page = '/page/orbelane.html'
        file_base = 'file://' + urllib.parse.quote(cls.folder)

        def chromium(name, query, size=(1024, 768), reads=(300,),
                     flags=LLVMPIPE_FLAGS, resize=None, save=False,
                     lose=None, lost_resize=None, screen=None):
            address = frame_address(base, page + query, size[0], size[1],
                                    reads, server.report_address(name),
                                    resize, save, lose, lost_resize)
            return lambda: run_chromium(server, name, address, flags, screen)

        def firefox(name, query, reads, save=False, lose=None,
                    lost_resize=None, prefs=None):
            address = frame_address(base, page + query, 1024, 768, reads,
                                    server.report_address(name), save=save,
                                    lose=lose, lost_resize=lost_resize)
            return lambda: run_firefox(server, name, address, prefs)

        def from_disk(name, query, reads):
            address = frame_address(file_base, 'orbelane.html' + query, 1024,
                                    768, reads, server.report_address(name))
            return lambda: run_chromium(
                server, name, address,
                LLVMPIPE_FLAGS + ['--allow-file-access-from-files'])

        runs = {
            'llvmpipe-1024': chromium('llvmpipe-1024', '?ticks=2000',
                                      reads=(300, 2000)),
            'llvmpipe-1920': chromium('llvmpipe-1920', '?ticks=2000',
                                      (1920, 1080), (300, 2000)),
            'swiftshader': chromium('swiftshader', '?ticks=2000',
                                    reads=(2000,),
                                    flags=['--enable-unsafe-swiftshader']),
            'seed-2': chromium('seed-2', '?seed=2&ticks=300', save=True),
            'random-a': chromium('random-a', '?seed=random&ticks=300'),
            'random-b': chromium('random-b', '?seed=random&ticks=300'),
            'resize': chromium('resize', '?ticks=400', reads=(400,),
                               resize='150:800x600'),
            'density-2': chromium('density-2', '?ticks=300', flags=(
                LLVMPIPE_FLAGS + ['--force-device-scale-factor=2'])),
            'no-webgl-resize': chromium('no-webgl-resize', '?ticks=400',
                                        reads=(400,), resize='150:800x600',
                                        flags=['--disable-webgl']),
            'disk': from_disk('disk', '?ticks=300', (300,)),
            'disk-random': from_disk('disk-random', '?seed=random&ticks=20',
                                     (20,)),
        }
        runs['keys'] = lambda: run_chromium_keys(
            base + page + '?ticks=2000')
        runs['keys-no-webgl'] = lambda: run_chromium_keys(
            base + page + '?ticks=2000', ['--disable-webgl'])
        for name, (flags, screen) in NO_WEBGL.items():
            runs[name] = chromium(name, '?ticks=2000', reads=(300, 2000),
                                  flags=flags, save=True, screen=screen)
        unlinkable = frame_address(base, page + '?ticks=300', 1024, 768,
                                   (300,), server.report_address('unlinkable'),
                                   save=True)
        runs['unlinkable'] = lambda: run_chromium_unlinkable(
            server, 'unlinkable', unlinkable)
        for name, query in BAD_ADDRESSES.items():
            runs[name] = chromium(name, query, reads=())
        firefox_runs = {
            'firefox-1024': firefox('firefox-1024', '?ticks=2000',
                                    (300, 2000)),
            'firefox-no-webgl': firefox(
                'firefox-no-webgl', '?ticks=2000', (300, 2000), save=True,
                prefs=dict(browser.FIREFOX_PREFS, **{'webgl.disabled': True,
                                                     'webgl.force-enabled':
                                                     False}))}
        for name, lose in LOSSES.items():
            runs[name] = chromium(name, '?ticks=300', save=True, lose=lose)
            firefox_runs['firefox-' + name] = firefox(
                'firefox-' + name, '?ticks=300', (300,), save=True, lose=lose)
        runs['lost-resized'] = chromium('lost-resized', '?ticks=400',
                                        reads=(400,), lose='150',
                                        lost_resize='800x600')
        firefox_runs['firefox-lost-resized'] = firefox(
            'firefox-lost-resized', '?ticks=400', (400,), lose='150',
            lost_resize='800x600')

        def keep(name, run):
            try:
                cls.reports[name], cls.logs[name] = run()
            except browser.NoResult as failure:
                cls.failures[name] = failure

        def one_firefox_at_a_time():
            for name, run in firefox_runs.items():
                keep(name, run)

        workers = max(2, min(8, os.cpu_count() or 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            futures = [pool.submit(one_firefox_at_a_time)]
            futures += [pool.submit(keep, name, run)
                        for name, run in runs.items()]
            for future in concurrent.futures.as_completed(futures):
                future.result()

    @classmethod
    def stop(cls):
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def still_greys(cls, width, height, ticks, seed=1):
        key = (width, height, ticks, seed)
        if key not in cls.stills:
            out = os.path.join(cls.folder, 'still-%dx%d-%d-%d.png' % key)
            subprocess.run([cls.still, '--ticks', str(ticks), '--size',
                            f'{width}x{height}', '--seed', str(seed),
                            '--output', out], check=True)
            with open(out, 'rb') as f:
                cls.stills[key] = greys_of(f.read())
        return cls.stills[key]


BAD_ADDRESSES = {
    'seed-zero': '?seed=0',
    'seed-too-large': '?seed=2147483648',
    'seed-markup': '?seed=%3Cb%3Ebold%3C%2Fb%3E',
    'ticks-negative': '?ticks=-3',
    'ticks-too-large': '?ticks=9007199254740992',
}


# Chromium without WebGL: (flags, the screen of a window on Xvfb or None for
# headless). In a window with no flags Chromium blocklists the software GPU
# it would have, as where there is no usable GPU; the others refuse WebGL
# outright, or have no GL to make it with.
NO_WEBGL = {
    'no-webgl-in-a-window': ([], '2100x1300'),
    'no-webgl': (['--disable-webgl'], None),
    'no-gl': (['--use-gl=disabled'], None),
}


# Where a run's WebGL context is lost: after the tick, or at rest (300 ticks).
LOSSES = {
    'lost-growing': '150',
    'lost-at-rest': 'rest',
}


def setUpModule():
    Runs.start()


def tearDownModule():
    Runs.stop()


class PageTest(unittest.TestCase):
    def report(self, name):
        report = Runs.reports.get(name)
        self.assertIsNotNone(report, f'{name}: no report: '
                             f'{Runs.failures.get(name)}')
        return report

    def snapshot(self, report, ticks, label='ticks'):
        for shot in report['snapshots']:
            if shot['label'] == label and shot['ticks'] == ticks:
                return shot
        self.fail(f'no canvas read at {ticks} ticks ({label})')

    def assert_equals_still(self, shot, seed=1):
        width, height, greys = greys_of(png_of_data_url(shot['png']))
        self.assertEqual((width, height), (shot['width'], shot['height']))
        self.assertIsNotNone(greys, 'red, green and blue differ on the canvas')
        s_width, s_height, still = Runs.still_greys(width, height,
                                                    shot['ticks'], seed)
        self.assertEqual((s_width, s_height), (width, height))
        differing = sum(1 for a, b in zip(greys, still) if a != b)
        self.assertEqual(differing, 0, f'{differing} of {len(still)} pixels '
                         f'differ from orbelane-still at {shot["ticks"]} ticks')
        self.assertLess(min(still), 200, 'the still has no lines at all')

    def assert_no_script_error(self, name, report):
        self.assertEqual(report['errors'], [])
        self.assertNotIn('Uncaught', Runs.logs[name])

    def test_llvmpipe_equals_the_still(self):
        for name, size in (('llvmpipe-1024', (1024, 768)),
                           ('llvmpipe-1920', (1920, 1080))):
            for ticks in (300, 2000):
                with self.subTest(name, ticks=ticks):
                    report = self.report(name)
                    self.assertIn('llvmpipe', report['renderer'])
                    shot = self.snapshot(report, ticks)
                    self.assertEqual((shot['width'], shot['height']), size)
                    self.assert_equals_still(shot)
                    self.assert_no_script_error(name, report)

    def test_firefox_equals_the_still(self):
        report = self.report('firefox-1024')
        self.assertIn('llvmpipe', report['renderer'])
        for ticks in (300, 2000):
            with self.subTest(ticks=ticks):
                shot = self.snapshot(report, ticks)
                self.assertEqual((shot['width'], shot['height']), (1024, 768))
                self.assert_equals_still(shot)
        self.assertEqual(report['errors'], [])

    def test_swiftshader_mean_grey_is_within_a_level(self):
        report = self.report('swiftshader')
        self.assertIn('SwiftShader', report['renderer'])
        width, height, greys = greys_of(
            png_of_data_url(self.snapshot(report, 2000)['png']))
        self.assertIsNotNone(greys)
        still = Runs.still_greys(width, height, 2000)[2]
        page_mean = sum(greys) / len(greys)
        still_mean = sum(still) / len(still)
        self.assertLess(abs(page_mean - still_mean), 1.0,
                        f'page {page_mean:.3f}, still {still_mean:.3f}')

    def test_seed_in_the_address(self):
        report = self.report('seed-2')
        self.assert_equals_still(self.snapshot(report, 300), seed=2)
        self.assertEqual(report['title'], 'Orbelane, seed 2')

    def test_help_shows_and_fades_leaving_only_the_canvas(self):
        report = self.report('llvmpipe-1024')
        self.assertEqual(report['shownAtStart'], ['canvas', 'help'])
        self.assertEqual(report['shownAtEnd'], ['canvas'])

    def test_f_toggles_full_screen(self):
        for name, webgl in (('keys', True), ('keys-no-webgl', False)):
            with self.subTest(name):
                self.assertEqual(self.report(name),
                                 {'webgl': webgl, 'fullBefore': False,
                                  'fullAfterF': True,
                                  'fullAfterSecondF': False})

    def test_s_saves_the_picture_named_after_seed_and_ticks(self):
        report = self.report('seed-2')
        saved = report.get('saved')
        self.assertIsNotNone(saved, 'no download after s')
        self.assertEqual(saved['name'], 'orbelane-seed-2-300-ticks.png')
        self.assert_equals_still({'png': saved['png'], 'ticks': 300,
                                  'width': 1024, 'height': 768}, seed=2)

    def test_random_seed_is_written_into_the_address(self):
        seeds = []
        for name in ('random-a', 'random-b', 'disk-random'):
            with self.subTest(name):
                report = self.report(name)
                query = urllib.parse.parse_qs(
                    urllib.parse.urlparse(report['href']).query)
                self.assertEqual(len(query.get('seed', [])), 1, report['href'])
                seed = int(query['seed'][0])
                self.assertTrue(1 <= seed <= 2147483647)
                self.assertIn('ticks', query, 'other options stay')
                shot = report['snapshots'][0]
                self.assert_equals_still(shot, seed=seed)
                seeds.append(seed)
        self.assertEqual(len(set(seeds)), len(seeds), seeds)

    def test_a_new_size_shows_the_picture_of_its_ticks_at_that_size(self):
        for name, context in (('resize', 'webgl'), ('no-webgl-resize', '2d')):
            with self.subTest(name):
                report = self.report(name)
                self.assertEqual(report['context'], context)
                self.check_resize(report, exact=context == 'webgl')

    def check_resize(self, report, exact):
        """Resized at tick 150 while growing and again at rest: each time
        the picture of the ticks done at the new size, drawn again from the
        start; WebGL's to the pixel, Canvas2D's close to it."""
        resized = [s for s in report['snapshots'] if s['label'] == 'resized']
        self.assertEqual(len(resized), 1)
        self.assertEqual((resized[0]['width'], resized[0]['height']),
                         (800, 600))
        shot = self.snapshot(report, 400)
        at_rest = [s for s in report['snapshots']
                   if s['label'] == 'resized at rest']
        self.assertEqual(len(at_rest), 1)
        self.assertEqual(at_rest[0]['ticks'], 400, 'every tick drawn again')
        self.assertEqual((at_rest[0]['width'], at_rest[0]['height']),
                         (700, 500))
        for seen in (shot, at_rest[0]):
            if exact:
                self.assert_equals_still(seen)
            else:
                self.assert_close_to_still(seen)
        self.assertTrue(report['resting'])
        self.assertEqual(report['ticksLater'], 400, 'no tick after the last')

    def test_a_lost_context_draws_the_picture_again(self):
        for name in [prefix + loss for loss in LOSSES
                     for prefix in ('', 'firefox-')]:
            with self.subTest(name):
                report = self.report(name)
                self.assert_no_script_error(name, report)
                at_rest = name.endswith('at-rest')
                loss = report.get('loss')
                self.assertIsNotNone(loss, 'the context was not lost')
                self.assertEqual(loss['before'], 300 if at_rest else 150)
                if at_rest:
                    self.assertEqual(report['titleBeforeLoss'],
                                     'Orbelane, seed 1, 300 ticks')
                # Back at rest: the picture of every tick, and says so.
                self.assert_equals_still(self.snapshot(
                    report, 300, 'redrawn' if at_rest else 'ticks'))
                self.assertTrue(report['resting'])
                self.assertEqual(report['ticksLater'], 300)
                self.assertEqual(report['titleAtEnd'],
                                 'Orbelane, seed 1, 300 ticks')
                saved = report.get('saved')
                self.assertIsNotNone(saved, 'no download after s')
                self.assertEqual(saved['name'],
                                 'orbelane-seed-1-300-ticks.png')
                self.assert_equals_still({'png': saved['png'], 'ticks': 300,
                                          'width': 1024, 'height': 768})
                # From the loss until the canvas is back, the page keeps its
                # ticks and claims no more of them than the canvas shows.
                said = loss['said']
                self.assertEqual(said[0]['when'], 'lost')
                self.assertTrue(said[0]['redrawing'])
                self.assertEqual(said[0]['drawn'], 0)
                self.assertEqual(said[-1]['drawn'], loss['before'],
                                 'not drawn again to where it was')
                for moment in said:
                    self.assertEqual(moment['ticks'], loss['before'], moment)
                    self.assertLessEqual(moment['drawn'], moment['ticks'])
                    title = re.fullmatch(r'Orbelane, seed 1(, (\d+) ticks)?',
                                         moment['title'])
                    self.assertIsNotNone(title, moment)
                    if title.group(1):
                        self.assertEqual(int(title.group(2)), moment['drawn'],
                                         moment)
                        self.assertFalse(moment['redrawing'], moment)
                # What the canvas shows at the first part of the redraw is
                # what the page says it shows, and so is a file saved then.
                shot = next(s for s in report['snapshots']
                            if s['label'] == 'redrawing')
                self.assertGreater(shot['ticks'], 0)
                self.assert_equals_still(shot)
                early = report.get('savedWhileRedrawn')
                self.assertIsNotNone(early, 'no download after s')
                self.assertEqual(early['name'], 'orbelane-seed-1-%d-ticks.png'
                                 % shot['ticks'])
                self.assert_equals_still({'png': early['png'],
                                          'ticks': shot['ticks'],
                                          'width': 1024, 'height': 768})

    def test_a_size_changed_while_lost_is_drawn_again_at_that_size(self):
        for name in ('lost-resized', 'firefox-lost-resized'):
            with self.subTest(name):
                report = self.report(name)
                self.assert_no_script_error(name, report)
                said = report['loss']['said']
                self.assertIn('resized', [m['when'] for m in said])
                # Given back, the canvas is drawn again at its new size, the
                # ticks kept: the still of that size at each moment, and of
                # the 150 ticks once it is back.
                shot = next(s for s in report['snapshots']
                            if s['label'] == 'redrawing')
                self.assertEqual((shot['width'], shot['height']), (800, 600))
                self.assert_equals_still(shot)
                self.assertEqual(said[-1]['drawn'], 150)
                self.assertFalse(said[-1]['redrawing'])
                for moment in said:
                    self.assertEqual(moment['ticks'], 150, moment)
                # Then it grows on, and rests on the still of its size.
                self.assert_equals_still(self.snapshot(report, 400))
                self.assertTrue(report['resting'])
                self.assertEqual(report['titleAtEnd'],
                                 'Orbelane, seed 1, 400 ticks')

    def test_high_density_keeps_a_canvas_pixel_per_css_pixel(self):
        report = self.report('density-2')
        self.assertEqual(report['devicePixelRatio'], 2)
        shot = self.snapshot(report, 300)
        self.assertEqual((shot['width'], shot['height']), (1024, 768))
        self.assert_equals_still(shot)

    def test_opens_from_disk(self):
        report = self.report('disk')
        self.assertTrue(report['href'].startswith('file://'))
        self.assert_equals_still(self.snapshot(report, 300))

    def test_without_webgl_canvas2d_draws_close_to_the_still(self):
        for name in list(NO_WEBGL) + ['firefox-no-webgl']:
            with self.subTest(name):
                report = self.report(name)
                self.assertEqual(report['context'], '2d')
                self.assert_no_script_error(name, report)
                # Nothing on the page but the picture, as with WebGL.
                self.assertEqual(report['text'], '')
                self.assertEqual(report['shownAtStart'], ['canvas', 'help'])
                self.assertEqual(report['shownAtEnd'], ['canvas'])
                for ticks in (300, 2000):
                    shot = self.snapshot(report, ticks)
                    self.assertEqual((shot['width'], shot['height']),
                                     (1024, 768))
                    self.assert_close_to_still(shot)
                self.assertTrue(report['resting'])
                self.assertEqual(report['ticksLater'], 2000)
                self.assertEqual(report['titleAtEnd'],
                                 'Orbelane, seed 1, 2000 ticks')
                saved = report.get('saved')
                self.assertIsNotNone(saved, 'no download after s')
                self.assertEqual(saved['name'],
                                 'orbelane-seed-1-2000-ticks.png')
                self.assertEqual(
                    greys_of(png_of_data_url(saved['png'])),
                    greys_of(png_of_data_url(
                        self.snapshot(report, 2000)['png'])),
                    'the file is not the canvas at rest')

    def test_a_webgl_without_its_program_gives_way_to_canvas2d(self):
        report = self.report('unlinkable')
        self.assertEqual(report['context'], '2d')
        self.assert_no_script_error('unlinkable', report)
        self.assertEqual(report['shownAtStart'], ['canvas', 'help'])
        self.assert_close_to_still(self.snapshot(report, 300))
        self.assertEqual(report['titleAtEnd'], 'Orbelane, seed 1, 300 ticks')
        saved = report.get('saved')
        self.assertIsNotNone(saved, 'no download after s')
        self.assertEqual(saved['name'], 'orbelane-seed-1-300-ticks.png')

    def assert_close_to_still(self, shot):
        """Antialiased lines: not the still's bytes, but its grey."""
        width, height, greys = greys_of(png_of_data_url(shot['png']))
        self.assertIsNotNone(greys, 'red, green and blue differ on the canvas')
        still = Runs.still_greys(width, height, shot['ticks'])[2]
        page_mean = sum(greys) / len(greys)
        still_mean = sum(still) / len(still)
        self.assertLess(abs(page_mean - still_mean), 2.0,
                        f'mean grey at {shot["ticks"]} ticks: page '
                        f'{page_mean:.3f}, still {still_mean:.3f}')
        inked = sum(1 for g in greys if g < 255)
        still_inked = sum(1 for g in still if g < 255)
        self.assertGreater(inked, still_inked // 2,
                           f'{inked} pixels not white, the still '
                           f'{still_inked}')

    def test_bad_address_is_one_plain_line(self):
        lines = {
            'seed-zero': "Orbelane: seed takes a whole number from 1 to "
                         "2147483647 or random, not '0'.",
            'seed-too-large': "Orbelane: seed takes a whole number from 1 to "
                              "2147483647 or random, not '2147483648'.",
            'seed-markup': "Orbelane: seed takes a whole number from 1 to "
                           "2147483647 or random, not '<b>bold</b>'.",
            'ticks-negative': "Orbelane: ticks takes a whole number from 1 "
                              "to 9007199254740991, not '-3'.",
            # A whole number, but past the largest the page counts exactly.
            'ticks-too-large': "Orbelane: ticks takes a whole number from 1 "
                               "to 9007199254740991, not "
                               "'9007199254740992'.",
        }
        for name, line in lines.items():
            with self.subTest(name):
                report = self.report(name)
                self.assertEqual(report['text'], line)
                self.assertEqual(report['elements'], 1, 'the value stays text')
                self.assert_no_script_error(name, report)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--page', required=True)
    parser.add_argument('--still', required=True)
    args, rest = parser.parse_known_args()
    Runs.page = os.path.abspath(args.page)
    Runs.still = os.path.abspath(args.still)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
