// The page: reads the picture's seed and ticks from the address, fills the
// window with the canvas, plays the ticks at the window's cadence, and
// answers s (save a PNG) and f (full screen).
'use strict';

(function () {
  const { firstSeed, lastSeed } = orbelaneField; // as every program takes
  const address = new URL(location.href);

  // One plain line instead of the picture.
  function say(line) {
    document.body.textContent = '';
    const p = document.createElement('p');
    p.id = 'message';
    p.textContent = line;
    document.body.appendChild(p);
    document.title = 'Orbelane';
  }

  // A whole number from first to last, the whole text and nothing else.
  function whole(text, first, last) {
    if (!/^[0-9]+$/.test(text)) return null;
    const value = Number(text);
    return value >= first && value <= last ? value : null;
  }

  // Shown in a line, a long value cut short.
  function shown(text) {
    return text.length > 40 ? text.slice(0, 40) + '...' : text;
  }

  function randomSeed() {
    const word = new Uint32Array(1);
    for (;;) {
      crypto.getRandomValues(word);
      // 31 bits, of which 0 is no seed: drawn again, so that each is as
      // likely as every other.
      const seed = word[0] & lastSeed;
      if (seed >= firstSeed) return seed;
    }
  }

  let seed = 1;
  const seedText = address.searchParams.get('seed');
  if (seedText === 'random') {
    seed = randomSeed();
    // The address names the picture, so it can be shared and made again.
    address.searchParams.set('seed', String(seed));
    try {
      history.replaceState(history.state, '', address.href);
    } catch (e) {
      // Some browsers keep a file's address as it is; the title has the seed.
    }
  } else if (seedText !== null) {
    seed = whole(seedText, firstSeed, lastSeed);
    if (seed === null) {
      say(`Orbelane: seed takes a whole number from ${firstSeed} to ` +
          `${lastSeed} or ` +
          `random, not '${shown(seedText)}'.`);
      return;
    }
  }
  let limit = null;
  const ticksText = address.searchParams.get('ticks');
  if (ticksText !== null) {
    limit = whole(ticksText, 1, Number.MAX_SAFE_INTEGER);
    if (limit === null) {
      say(`Orbelane: ticks takes a whole number from 1 to ` +
          `${Number.MAX_SAFE_INTEGER}, not '${shown(ticksText)}'.`);
      return;
    }
  }

  const picture = makeOrbelanePicture(document.getElementById('canvas'));
  if (!picture) {
    say('Orbelane needs a canvas to draw on, which this browser does not ' +
        'offer.');
    return;
  }
  const canvas = picture.canvas;

  // What the page has played so far (`ticks`) and what the canvas shows
  // (`drawn`: less only while a canvas made anew catches up), for whoever
  // embeds it. Every tick is announced with an 'orbelanetick' event, every
  // change of what the canvas shows with 'orbelanedrawn'.
  const state = { seed, ticks: 0, drawn: 0, limit, resting: false,
                  redrawing: false };
  window.orbelane = state;

  // The title names the ticks only once the canvas shows them all.
  function showTitle() {
    document.title = state.resting ?
        `Orbelane, seed ${seed}, ${state.ticks} ticks` :
        `Orbelane, seed ${seed}`;
  }
  showTitle();

  const limitReached = () => limit !== null && state.ticks >= limit;

  function announce(name, detail) {
    window.dispatchEvent(new CustomEvent(name, { detail }));
  }

  let module = null;
  let vertices = null;
  let tickDelay = 0;
  let timer = null; // the next tick
  let redrawTimer = null; // the next part of a canvas catching up
  let lost = false; // also when a listener of the events below loses it

  function rest() {
    state.resting = true;
    showTitle();
  }

  function tick() {
    timer = null;
    const count = module._orbelaneTick(); // none while the canvas catches up
    if (!state.redrawing) picture.draw(vertices, count);
    state.ticks += 1;
    if (!state.redrawing) {
      state.drawn = state.ticks;
      if (limitReached()) rest();
    }
    announce('orbelanetick', state.ticks);
    if (!state.redrawing) announce('orbelanedrawn', state.drawn);
    if (!lost && !limitReached()) timer = setTimeout(tick, tickDelay);
  }

  // A canvas made anew (a new size, or a lost context given back) shows the
  // picture of its size at the ticks done: the field plays again from the
  // seed, drawing every tick, in parts of a few milliseconds so the page
  // keeps answering, while the ticks go on.
  function redrawPart() {
    redrawTimer = null;
    const until = performance.now() + 10;
    let back = false;
    do {
      const count = module._orbelaneCatchUpTick();
      back = count < 0;
      if (!back) picture.draw(vertices, count);
    } while (!back && performance.now() < until);
    state.drawn = module._orbelaneTicksShown();
    if (back) {
      state.redrawing = false;
      if (limitReached()) rest();
    }
    announce('orbelanedrawn', state.drawn);
    if (lost) return;
    if (!back)
      redrawTimer = setTimeout(redrawPart, 0);
    else if (timer === null && !limitReached())
      timer = setTimeout(tick, tickDelay);
  }

  function redraw() {
    clearTimeout(redrawTimer);
    state.redrawing = true;
    state.resting = false;
    showTitle();
    module._orbelaneCatchUp();
    redrawPart();
  }

  // The canvas has one pixel for each CSS pixel whatever the screen's
  // density, so its one-pixel lines look as they do at density 1; a whole
  // density is scaled up pixel by pixel, others smoothly.
  function fillWindow() {
    const width = Math.max(1, window.innerWidth);
    const height = Math.max(1, window.innerHeight);
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.imageRendering =
        Number.isInteger(window.devicePixelRatio) ? 'pixelated' : 'auto';
    picture.wipe(width, height);
  }
  fillWindow();
  // A change of size, growing or at rest, shows the picture of the new size
  // at the ticks done. While the context is lost it waits for its return.
  function fitWindow() {
    if (lost || (canvas.width === Math.max(1, window.innerWidth) &&
                 canvas.height === Math.max(1, window.innerHeight)))
      return;
    fillWindow();
    if (module && state.ticks > 0) redraw();
  }
  window.addEventListener('resize', fitWindow);

  // A lost context loses the canvas's pixels (and every WebGL object). The
  // ticks wait; when the context is back the canvas is drawn again, exactly
  // as before, and then the ticks go on.
  picture.watch(() => {
    lost = true;
    clearTimeout(timer);
    timer = null;
    clearTimeout(redrawTimer);
    redrawTimer = null;
    state.redrawing = true;
    state.resting = false;
    state.drawn = 0; // nothing drawn is left
    showTitle();
  }, () => {
    lost = false;
    fillWindow(); // at the window's size now, which may be another
    if (!module) {
      state.redrawing = false; // the module's start begins the ticks
      return;
    }
    redraw();
  });

  createOrbelaneModule().then((loaded) => {
    module = loaded;
    vertices = new Float32Array(
        module.HEAPF32.buffer, module._orbelaneVertices(),
        module._orbelaneMaxVertices() * 6);
    tickDelay = module._orbelaneTickDelayMs();
    module._orbelaneStart(seed);
    if (!state.redrawing)
      timer = setTimeout(tick, module._orbelaneFirstTickDelayMs());
  });

  // Saves what the canvas shows, named after the ticks it shows; a lost
  // context has nothing to save.
  function save() {
    if (picture.isLost()) return;
    const name = `orbelane-seed-${seed}-${state.drawn}-ticks.png`;
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function toggleFullScreen() {
    const root = document.documentElement;
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      (document.exitFullscreen || document.webkitExitFullscreen)
          .call(document);
    } else {
      const enter = root.requestFullscreen || root.webkitRequestFullscreen;
      if (enter) {
        const asked = enter.call(root);
        if (asked && asked.catch) asked.catch(() => {});
      }
    }
  }

  window.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey || event.repeat)
      return;
    if (event.key === 's' || event.key === 'S') {
      save();
      event.preventDefault();
    } else if (event.key === 'f' || event.key === 'F') {
      toggleFullScreen();
      event.preventDefault();
    }
  });

  // The line of help fades after a few seconds.
  const help = document.getElementById('help');
  setTimeout(() => {
    help.classList.add('gone');
    setTimeout(() => help.remove(), 1500);
  }, 4000);
})();
