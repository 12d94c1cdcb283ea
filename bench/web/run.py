#!/usr/bin/env python3
"""Runs the web page's benchmark in Chromium on Mesa's llvmpipe: the page's
tick (WebAssembly and WebGL) against the same loop in plain JavaScript on
Canvas2D, the time from opening the page to its first tick, and the page's
size. tools/web-bench.sh runs it beside the native tick's benchmark.

    bench/web/run.py --build build-web
"""

import argparse
import gzip
import http.server
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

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


def serve(folder):
    reports, arrived = {}, threading.Condition()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

        def do_POST(self):
            body = self.rfile.read(int(self.headers['Content-Length']))
            with arrived:
                reports[self.path] = json.loads(body)
                arrived.notify_all()
            self.send_response(200)
            self.end_headers()

    httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()

    def wait(path, timeout=600):
        with arrived:
            arrived.wait_for(lambda: path in reports, timeout)
            return reports.get(path)
    return httpd, wait


def chromium(address, wait, path):
    profile = tempfile.mkdtemp(prefix='orbelane-bench-')
    command = ['chromium', '--headless=new', f'--user-data-dir={profile}',
               '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync',
               '--disable-quic', '--use-gl=angle', '--use-angle=gl-egl',
               '--ignore-gpu-blocklist', '--window-size=2100,800']
    if os.geteuid() == 0:
        command.append('--no-sandbox')  # Chromium refuses root otherwise
    process = subprocess.Popen(command + [address], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        return wait(path)
    finally:
        os.killpg(process.pid, 15)
        process.wait()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build-web'))
    parser.add_argument('--ticks', type=int, default=300)
    parser.add_argument('--loads', type=int, default=5)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix='orbelane-bench-')
    page = os.path.join(args.build, 'page', 'orbelane.html')
    for source in (os.path.join(args.build, 'web', 'orbelane-page.js'),
                   os.path.join(ROOT, 'web', 'picture.js'),
                   os.path.join(HERE, 'canvas2d.js'),
                   os.path.join(HERE, 'bench.html'), page):
        shutil.copy(source, folder)
    with open(os.path.join(folder, 'first-tick.html'), 'w') as f:
        f.write(FIRST_TICK)
    httpd, wait = serve(folder)
    base = f'http://127.0.0.1:{httpd.server_address[1]}'

    query = urllib.parse.urlencode({'ticks': args.ticks, 'report': '/ticks'})
    ticks = chromium(f'{base}/bench.html?{query}', wait, '/ticks')
    firsts = []
    for i in range(args.loads):
        path = f'/first-{i}'
        query = urllib.parse.urlencode({'report': path})
        firsts.append(chromium(f'{base}/first-tick.html?{query}', wait,
                               path)['t'])
    httpd.shutdown()
    with open(page, 'rb') as f:
        html = f.read()
    shutil.rmtree(folder, ignore_errors=True)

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
