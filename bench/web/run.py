#!/usr/bin/env python3
"""Runs the web page's benchmark in Chromium on Mesa's llvmpipe: the page's
tick (WebAssembly and WebGL) against the same loop in plain JavaScript on
Canvas2D, the time from opening the page to its first tick, and the page's
size. tools/web-bench.sh runs it beside the native tick's benchmark.

    bench/web/run.py --build build-web
"""

import argparse
import gzip
import importlib.util
import os
import statistics
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# tests/browser.py starts Chromium and takes what the page posts; no
# __pycache__ in the source tree.
sys.dont_write_bytecode = True
_spec = importlib.util.spec_from_file_location(
    'browser', os.path.join(ROOT, 'tests', 'browser.py'))
browser = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(browser)

REPORT_TIMEOUT_S = 600

FIRST_TICK = r"""<!doctype html><html><body style="margin:0">
<iframe id="f" style="border:0;width:1024px;height:768px"></iframe>
<script>
const q = new URLSearchParams(location.search);
const frame = document.getElementById('f');
frame.onload = () => {
  frame.contentWindow.addEventListener('orbelanetick', (e) => {
    if (e.detail !== 1) return;
    const t = frame.contentWindow.performance.now();
    fetch(q.get('report'), { method: 'POST', body: JSON.stringify({ t }) });
  });
};
frame.src = 'orbelane.html?ticks=1';
</script></body></html>"""


def chromium(server, address, name):
    """What the page at `address` posts as `name`, in Chromium on llvmpipe."""
    try:
        report, _ = browser.collect(
            server, name, lambda: browser.start_chromium(
                address, browser.LLVMPIPE_FLAGS, window=(2100, 800)),
            REPORT_TIMEOUT_S)
    except browser.NoResult as failure:
        raise SystemExit(f'bench/web/run.py: {failure}') from None
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build-web'))
    parser.add_argument('--ticks', type=int, default=300)
    parser.add_argument('--loads', type=int, default=5)
    args = parser.parse_args()
    page = os.path.join(args.build, 'page', 'orbelane.html')
    files = {'/' + os.path.basename(path): path for path in (
        os.path.join(args.build, 'web', 'orbelane-page.js'),
        os.path.join(ROOT, 'web', 'picture.js'),
        os.path.join(HERE, 'canvas2d.js'),
        os.path.join(HERE, 'bench.html'), page)}
    for path in files.values():
        if not os.path.isfile(path):
            raise SystemExit(f'run.py: no {path}; build it with tools/web.sh')
    files['/first-tick.html'] = FIRST_TICK.encode()
    server = browser.ResultServer(files)
    base = server.base

    query = urllib.parse.urlencode({'ticks': args.ticks,
                                    'report': server.report_address('ticks')})
    ticks = chromium(server, f'{base}/bench.html?{query}', 'ticks')
    firsts = []
    for i in range(args.loads):
        name = f'first-{i}'
        query = urllib.parse.urlencode({'report': server.report_address(name)})
        firsts.append(chromium(server, f'{base}/first-tick.html?{query}',
                               name)['t'])
    server.close()
    with open(page, 'rb') as f:
        html = f.read()

    print(f"Chromium: {ticks['userAgent']}")
    print(f"WebGL: {ticks['renderer']}")
    print(f"lines of the first tick, page and Canvas2D loop: {ticks['lines']}")
    print(f"medians of {ticks['repetitions']} runs of {ticks['ticks']} ticks "
          "back to back, 1024 x 768, ms a tick:")
    for key, what in (('webgl', 'page, submitted'),
                      ('webglRead', 'page, a pixel read after each tick'),
                      ('canvas2d', 'Canvas2D loop, submitted'),
                      ('canvas2dRead',
                       'Canvas2D loop, a pixel read after each tick')):
        print(f'  {what}: {ticks[key]:.3f}')
    print(f"  Canvas2D / page: {ticks['canvas2d'] / ticks['webgl']:.2f} "
          f"(submitted), {ticks['canvas2dRead'] / ticks['webglRead']:.2f} "
          "(read after each tick)")
    print(f'first tick after opening the page (median of {args.loads} '
          f'loads): {statistics.median(firsts):.0f} ms '
          f'({min(firsts):.0f} to {max(firsts):.0f}), of which 200 ms is '
          'the delay before the first tick')
    print(f'page: {len(html)} bytes, {len(gzip.compress(html, 9))} gzipped')


if __name__ == '__main__':
    main()
