// The page: reads the picture's seed and ticks from the address, fills the
// window with the canvas, plays the ticks at the window's cadence, and
// answers s (save a PNG) and f (full screen).
'use strict';

(function () {
  const maxSeed = 2147483647; // as orbelane-still --seed and orbelane-saver
  const address = new URL(location.href);
  const canvas = document.getElementById('canvas');

  // One plain line instead of the picture.
  function say(line) {
    document.body.textContent = '';
    const p = document.createElement('p');
    p.id = 'message';
    p.textContent = line;
    document.body.appendChild(p);
    document.title = 'Orbelane';
  }

  // A whole number from 1 to max, the whole text and nothing else.
  function whole(text, max) {
    if (!/^[0-9]+$/.test(text)) return null;
    const value = Number(text);
    return value >= 1 && value <= max ? value : null;
  }

  // Shown in a line, a long value cut short.
  function shown(text) {
    return text.length > 40 ? text.slice(0, 40) + '...' : text;
  }

  function randomSeed() {
    const word = new Uint32Array(1);
    for (;;) {
      crypto.getRandomValues(word);
      const seed = word[0] & maxSeed; // uniform over 0 to 2^31-1
      if (seed !== 0) return seed;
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
    seed = whole(seedText, maxSeed);
    if (seed === null) {
      say(`Orbelane: seed takes a whole number from 1 to ${maxSeed} or ` +
          `random, not '${shown(seedText)}'.`);
      return;
    }
  }
  let limit = null;
  const ticksText = address.searchParams.get('ticks');
  if (ticksText !== null) {
    limit = whole(ticksText, Number.MAX_SAFE_INTEGER);
    if (limit === null) {
      say(`Orbelane: ticks takes a whole number above 0, not ` +
          `'${shown(ticksText)}'.`);
      return;
    }
  }

  const picture = makeOrbelanePicture(canvas);
  if (!picture) {
    say('Orbelane needs WebGL, which this browser does not offer.');
    return;
  }

  // What the page has drawn so far, for whoever embeds it; every tick is
  // also announced with an 'orbelanetick' event.
  const state = { seed, ticks: 0, limit, resting: false };
  window.orbelane = state;
  document.title = `Orbelane, seed ${seed}`;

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
  // A change of size wipes the canvas; the circles go on from where they are.
  // A picture at rest stays as it is: nothing would grow on a wiped canvas.
  window.addEventListener('resize', () => {
    if (!state.resting && (canvas.width !== window.innerWidth ||
                           canvas.height !== window.innerHeight))
      fillWindow();
  });

  let lost = false;
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault(); // asks for the context back
    lost = true;
  });
  canvas.addEventListener('webglcontextrestored', () => {
    lost = false;
    picture.setUp();
    fillWindow();
  });

  createOrbelaneModule().then((module) => {
    const vertices = new Float32Array(
        module.HEAPF32.buffer, module._orbelaneVertices(),
        module._orbelaneMaxVertices() * 6);
    const tickDelay = module._orbelaneTickDelayMs();

    function tick() {
      const count = module._orbelaneTick();
      if (!lost) picture.draw(vertices, count);
      state.ticks += 1;
      window.dispatchEvent(
          new CustomEvent('orbelanetick', { detail: state.ticks }));
      if (limit !== null && state.ticks >= limit) {
        state.resting = true;
        document.title = `Orbelane, seed ${seed}, ${state.ticks} ticks`;
        return;
      }
      setTimeout(tick, tickDelay);
    }

    module._orbelaneStart(seed);
    setTimeout(tick, module._orbelaneFirstTickDelayMs());
  });

  function save() {
    const name = `orbelane-seed-${seed}-${state.ticks}-ticks.png`;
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
