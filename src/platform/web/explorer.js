// The explorer: the page with a set, a box or an epsilon in its address. make-page puts
// this file into sivia.html, inside the page's script, where it sees the page's canvas,
// context, sivia (the module's exports), call, cString, stopped and say; the page calls
// addressParameters() when it starts and explorerMain() once the module runs.

// The explorer's parameters from the address: the query's, then the fragment's over
// them; null when there are none (the page is the program's window). They are the
// programs' options (set, box, eps, method, threads) and edit, which only opens the
// explorer. Values are percent-decoded; a '+' stays a '+'.
function addressParameters() {
  let params = null;
  let inFragment = false;
  for (const [part, fragment] of [[location.search, false], [location.hash, true]]) {
    for (const pair of part.slice(1).split('&')) {
      const at = pair.indexOf('=');
      const name = at < 0 ? pair : pair.slice(0, at);
      if (!['set', 'box', 'eps', 'method', 'threads', 'edit'].includes(name)) continue;
      params = params || {};
      inFragment = inFragment || fragment;
      try {
        params[name] = at < 0 ? '' : decodeURIComponent(pair.slice(at + 1));
      } catch (error) {
        params.undecodable = name;
      }
    }
  }
  if (params) params.inFragment = inFragment;
  return params;
}

// The explorer, once the module runs; returns what the page calls on a new backing size.
function explorerMain(module, params) {
  const RING = '1 <= x^2 + y^2 + x*y <= 2', DEFAULT_BOX = '-3,3,-3,3', DEFAULT_EPS = '0.01';
  const form = document.getElementById('explorer');
  const view = document.getElementById('view');
  const field = id => document.getElementById(id);
  const setField = field('set'), epsField = field('eps'), methodField = field('method');
  const boundFields = ['xmin', 'xmax', 'ymin', 'ymax'].map(field);
  const problem = field('problem'), status = field('status'), note = field('note');
  const count = new Intl.NumberFormat('en-US');
  document.body.classList.add('exploring');
  canvas.tabIndex = 0;
  canvas.setAttribute('role', 'img');

  // The input last checked good: its texts (set, box, eps, method, and threads, which
  // the page takes from a link, checks and ignores: it paves on one thread); and the starting
  // box of its set, where a double-click or the key 0 goes back to.
  let good = null, startBox = null;
  let shown = null;     // the box of the picture on the canvas, null for none
  let current = null;   // the box in the fields, which the gestures move
  let boxTyped = false; // a bound was typed since the last paving asked for

  function fill(set, boxText, eps) {
    setField.value = set;
    const bounds = boxText.split(',');
    boundFields.forEach((f, i) => { f.value = bounds.length === 4 ? bounds[i].trim() : i === 0 ? boxText : ''; });
    epsField.value = eps;
  }
  function boxText() { return boundFields.map(f => f.value.trim()).join(','); }
  function boxOf(text) {
    const b = text.split(',').map(Number);
    return { xmin: b[0], xmax: b[1], ymin: b[2], ymax: b[3] };
  }

  // The fields' input, with the threads of the link.
  function fieldsInput() {
    return { set: setField.value.trim(), box: boxText(), eps: epsField.value.trim(), method: methodField.value,
             threads: params.threads || '' };
  }

  // Hands the main instance the input; 0 if good, else the field at fault (1 the set,
  // 2 the box, 3 epsilon, 4 the method, 5 the threads) with the module's message and column.
  function check(input) {
    const bytes = inputBytes(input);
    let fault = -1, why = '', column = 0;
    call(() => {
      new Uint8Array(sivia.memory.buffer, sivia.sivia_explore_input(bytes.length), bytes.length).set(bytes);
      fault = sivia.sivia_explore_check();
      why = cString(sivia.sivia_explore_message());
      column = sivia.sivia_explore_column();
    });
    return { fault, why, column };
  }

  // The message of a bad input, with the formula echoed and its column marked.
  function showProblem(which, why, column) {
    problem.textContent = '';
    const fields = [null, setField, boundFields[0], epsField, methodField];
    for (const f of [setField, epsField, ...boundFields]) f.removeAttribute('aria-invalid');
    if (which === 2) boundFields.forEach(f => f.setAttribute('aria-invalid', 'true'));
    else if (fields[which]) fields[which].setAttribute('aria-invalid', 'true');
    if (which === 1 && column > 0) {
      // The column counts characters, which a JavaScript string may hold as two units.
      const chars = Array.from(setField.value), at = Math.min(column - 1, chars.length);
      const code = document.createElement('code');
      const mark = document.createElement('mark');
      mark.textContent = chars[at] || ' ';
      code.append(chars.slice(0, at).join(''), mark, chars.slice(at + 1).join(''));
      problem.append(code, ' ');
      const from = chars.slice(0, at).join('').length;
      setField.setSelectionRange(from, from + (chars[at] || '').length);
    }
    problem.append(which === 1 ? 'The set: ' + why + (column > 0 ? ' (column ' + column + ')' : '')
                   : which === 5 ? 'The threads in the address: ' + why : why);
    problem.dataset.column = which === 1 ? String(column) : '';
    problem.hidden = false;
  }
  function clearProblem() {
    problem.hidden = true;
    problem.textContent = '';
    for (const f of [setField, epsField, ...boundFields]) f.removeAttribute('aria-invalid');
  }

  // The address follows the view: the parameters where the page found them (the
  // method when it is not the default, the threads when the link had them).
  function follow() {
    const encode = v => encodeURIComponent(v).replace(/%2C/g, ',');
    const text = 'set=' + encode(good.set) + '&box=' + encode(good.box) + '&eps=' + encode(good.eps) +
                 (good.method === 'separator' ? '&method=separator' : '') +
                 (good.threads ? '&threads=' + encode(good.threads) : '');
    const url = params.inFragment ? location.pathname + location.search.replace(/^\?$/, '') + '#' + text
                                  : location.pathname + '?' + text;
    try {
      history.replaceState(null, '', url);
    } catch (error) {
      // a browser that keeps the address of a file as it is
    }
    document.title = good.set + ' \u2014 sivia';
  }

  // Takes the fields as the new input: paves it if it is good, else says why and
  // keeps the last good picture.
  function commit() {
    const input = fieldsInput();
    const result = check(input);
    if (stopped) return;
    if (result.fault !== 0) {
      showProblem(result.fault, result.why, result.column);
      return;
    }
    clearProblem();
    const newSet = !good || good.set !== input.set;
    good = input;
    current = boxOf(input.box);
    if (newSet || boxTyped || !startBox) startBox = current;
    boxTyped = false;
    follow();
    pave();
  }

  // -- the paving, in a worker --------------------------------------------------
  const workerSource = inputBytes.toString() + '\n(' + paverMain.toString() + ')()';
  const workerUrl = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
  let workers = typeof Worker === 'function', worker = null, busy = false, job = 0, asked = null;

  function newWorker() {
    worker = new Worker(workerUrl);
    worker.onmessage = event => answer(event.data);
    worker.onerror = event => { event.preventDefault(); failed(job, event.message || 'the worker failed'); };
    worker.postMessage({ module });
  }

  // Paves the good input at the canvas's size; a paving under way is abandoned.
  function pave() {
    if (!good || canvas.width === 0 || canvas.height === 0) return;
    clearTimeout(settle);
    if (busy) {
      worker.terminate();
      worker = null;
    }
    if (!worker && workers) {
      try {
        newWorker();
      } catch (error) {
        workers = false;  // not allowed here (a policy, say)
      }
    }
    busy = true;
    asked = { job: ++job, input: good, box: current, width: canvas.width, height: canvas.height, started: performance.now() };
    if (!worker) return paveHere();
    worker.postMessage({ job, input: good, width: canvas.width, height: canvas.height });
    status.textContent = 'Paving\u2026';
    form.setAttribute('aria-busy', 'true');
  }

  // Without workers the page paves itself, and answers nothing until it is done.
  function paveHere() {
    let leaves = null, pixels = null;
    call(() => {
      if (check(good).fault !== 0) return;
      const address = sivia.sivia_resize(asked.width, asked.height);
      if (!sivia.sivia_explore_arm()) return;
      sivia.sivia_click();
      leaves = [0, 1, 2].map(c => sivia.sivia_explore_leaves(c));
      pixels = new Uint8Array(sivia.memory.buffer, address, asked.width * asked.height * 4).slice().buffer;
    });
    if (pixels) answer({ job, pixels, leaves, ms: performance.now() - asked.started });
  }

  function failed(which, why) {
    if (which !== job) return;
    busy = false;
    if (worker) worker.terminate();
    worker = null;
    form.removeAttribute('aria-busy');
    status.textContent = 'The paving stopped: ' + why + ' (the canvas is ' + asked.width + ' \u00d7 ' +
                         asked.height + ' device pixels).';
  }

  // The picture of the paving asked for, if the canvas still has its size.
  function draw(m) {
    if (asked.width !== canvas.width || asked.height !== canvas.height) return false;  // resized meanwhile
    context.putImageData(new ImageData(new Uint8ClampedArray(m.pixels), asked.width, asked.height), 0, 0);
    shown = asked.box;
    place();
    return true;
  }

  function answer(m) {
    if (m.job !== job) return;
    if (m.progress !== undefined) {
      if (m.pixels && draw(m))  // the picture so far
        canvas.setAttribute('aria-label', 'Part of the paving of the set ' + asked.input.set + ', under way.');
      status.textContent = 'Paving\u2026 ' + count.format(m.progress) + ' leaves so far, ' +
                           ((performance.now() - asked.started) / 1000).toFixed(1) + ' s';
      return;
    }
    if (m.failed !== undefined) return failed(m.job, m.failed);
    busy = false;
    form.removeAttribute('aria-busy');
    if (!draw(m)) return;
    const [inside, outside, undetermined] = m.leaves;
    // The classes first: on a narrow screen the end of the line may be cut.
    status.textContent = count.format(inside) + ' inside, ' + count.format(outside) + ' outside, ' +
                         count.format(undetermined) + ' undetermined (' +
                         count.format(inside + outside + undetermined) + ' leaves), paved in ' + Math.round(m.ms) + ' ms';
    status.title = status.textContent;
    const b = asked.input.box.split(',');
    canvas.setAttribute('aria-label', 'Paving of the set ' + asked.input.set + ' over x from ' + b[0] + ' to ' +
                        b[1] + ' and y from ' + b[2] + ' to ' + b[3] + ', epsilon ' + asked.input.eps + ': ' +
                        count.format(inside) + ' leaves inside (red), ' + count.format(outside) +
                        ' leaves outside (blue), ' + count.format(undetermined) + ' leaves undetermined (yellow).' +
                        (asked.input.method === 'separator' ? ' Paved by the separator.' : ''));
  }

  // -- zoom and pan -------------------------------------------------------------
  // The picture follows a gesture at once, moved and scaled by CSS; the set is paved
  // for the new box when the gesture pauses.
  let settle = 0;
  const PAUSE = 250;  // ms without a gesture before the new box is paved

  function place() {
    const w = view.clientWidth, h = view.clientHeight;
    if (!shown || !current) {
      canvas.style.transform = '';
      return;
    }
    const cw = current.xmax - current.xmin, ch = current.ymax - current.ymin;
    const ax = (shown.xmax - shown.xmin) / cw, ay = (shown.ymax - shown.ymin) / ch;
    const bx = (shown.xmin - current.xmin) / cw * w, by = (current.ymax - shown.ymax) / ch * h;
    canvas.style.transform = ax === 1 && ay === 1 && bx === 0 && by === 0 ? ''
                           : 'translate(' + bx + 'px,' + by + 'px) scale(' + ax + ',' + ay + ')';
  }

  // A bound, rounded to a few digits beyond the box's size, as the fields show it.
  function tidy(b) {
    const size = Math.min(b.xmax - b.xmin, b.ymax - b.ymin);
    if (!(size > 0)) return null;
    const digits = Math.min(100, Math.max(0, Math.ceil(-Math.log10(size)) + 3));
    const round = v => Number(v.toFixed(digits));
    const t = { xmin: round(b.xmin), xmax: round(b.xmax), ymin: round(b.ymin), ymax: round(b.ymax) };
    const fine = v => Math.abs(v) * 1e-12;
    const ok = [t.xmin, t.xmax, t.ymin, t.ymax].every(Number.isFinite) &&
               t.xmax - t.xmin > fine(t.xmin) + fine(t.xmax) && t.ymax - t.ymin > fine(t.ymin) + fine(t.ymax) &&
               t.xmax - t.xmin < 1e15 && t.ymax - t.ymin < 1e15;
    return ok ? t : null;
  }

  // Moves the view to box b (world units): the fields, the address and the picture
  // follow, and the paving waits for the gesture to pause.
  function moveTo(b, now) {
    if (!good) return;
    const t = tidy(b);
    if (!t) return;
    current = t;
    boundFields[0].value = String(t.xmin);
    boundFields[1].value = String(t.xmax);
    boundFields[2].value = String(t.ymin);
    boundFields[3].value = String(t.ymax);
    const box = boxText();
    const input = Object.assign({}, good, { box });
    if (check(input).fault !== 0) return;
    good = input;
    boxTyped = false;
    clearProblem();
    follow();
    place();
    clearTimeout(settle);
    if (now) pave();
    else settle = setTimeout(pave, PAUSE);
  }

  // The world point under (px, py), CSS pixels from the canvas's top left.
  function worldAt(px, py) {
    const w = view.clientWidth, h = view.clientHeight;
    return [current.xmin + px / w * (current.xmax - current.xmin), current.ymax - py / h * (current.ymax - current.ymin)];
  }
  // Scales the view by factor about (px, py): a factor below 1 zooms in.
  function zoomAt(px, py, factor) {
    if (!current) return;
    const [x, y] = worldAt(px, py);
    moveTo({ xmin: x + (current.xmin - x) * factor, xmax: x + (current.xmax - x) * factor,
             ymin: y + (current.ymin - y) * factor, ymax: y + (current.ymax - y) * factor });
  }
  // Moves the picture by (dx, dy) CSS pixels.
  function panBy(dx, dy) {
    if (!current) return;
    const sx = dx / view.clientWidth * (current.xmax - current.xmin);
    const sy = dy / view.clientHeight * (current.ymax - current.ymin);
    moveTo({ xmin: current.xmin - sx, xmax: current.xmax - sx, ymin: current.ymin + sy, ymax: current.ymax + sy });
  }
  function offset(event) {
    const r = canvas.getBoundingClientRect();
    return [event.clientX - view.getBoundingClientRect().left, event.clientY - view.getBoundingClientRect().top, r];
  }

  canvas.addEventListener('wheel', event => {
    event.preventDefault();
    const unit = event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1;
    const [px, py] = offset(event);
    zoomAt(px, py, Math.pow(2, Math.max(-10, Math.min(10, event.deltaY * unit / 300))));
  }, { passive: false });

  // One pointer drags; two pinch. A press and release that did not move is a click.
  const pointers = new Map();
  let dragged = false;
  canvas.addEventListener('pointerdown', event => {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    canvas.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, offset(event));
    if (pointers.size === 1) dragged = false;
  });
  canvas.addEventListener('pointermove', event => {
    const last = pointers.get(event.pointerId);
    if (!last) return;
    const now = offset(event);
    if (pointers.size === 1) {
      if (!dragged && Math.hypot(now[0] - last[0], now[1] - last[1]) < 4) return;
      dragged = true;
      pointers.set(event.pointerId, now);
      panBy(now[0] - last[0], now[1] - last[1]);
    } else if (pointers.size === 2) {
      dragged = true;
      const before = [...pointers.values()];
      pointers.set(event.pointerId, now);
      const after = [...pointers.values()];
      const mid = p => [(p[0][0] + p[1][0]) / 2, (p[0][1] + p[1][1]) / 2];
      const span = p => Math.hypot(p[0][0] - p[1][0], p[0][1] - p[1][1]);
      const [m0, m1] = [mid(before), mid(after)];
      if (span(after) > 0 && span(before) > 0) {
        panBy(m1[0] - m0[0], m1[1] - m0[1]);
        zoomAt(m1[0], m1[1], span(before) / span(after));
      }
    }
  });
  const release = event => { pointers.delete(event.pointerId); };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('click', event => {
    if (event.button !== 0) return;
    if (dragged) {
      dragged = false;
      return;
    }
    canvas.focus({ preventScroll: true });
    if (busy || !good) return;  // a paving of this input is under way, or nothing to pave
    pave();
  });

  function home() {
    if (startBox) moveTo(startBox, true);
  }
  canvas.addEventListener('dblclick', event => {
    event.preventDefault();
    home();
  });
  // Keys on the canvas (or with nothing focused): 0 back to the starting box, + and -
  // zoom about the centre, the arrows pan by a tenth.
  document.addEventListener('keydown', event => {
    const target = event.target;
    if (target !== canvas && target !== document.body) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const w = view.clientWidth, h = view.clientHeight;
    const step = { ArrowLeft: [w / 10, 0], ArrowRight: [-w / 10, 0], ArrowUp: [0, h / 10], ArrowDown: [0, -h / 10] };
    if (event.key === '0') home();
    else if (event.key === '+' || event.key === '=') zoomAt(w / 2, h / 2, 0.5);
    else if (event.key === '-') zoomAt(w / 2, h / 2, 2);
    else if (step[event.key]) panBy(...step[event.key]);
    else return;
    event.preventDefault();
  });

  form.addEventListener('submit', event => {
    event.preventDefault();
    commit();
  });
  for (const f of boundFields) f.addEventListener('input', () => { boxTyped = true; });
  methodField.addEventListener('change', commit);

  // The parameters: a bad one is shown with its message, the canvas left empty.
  fill(params.set !== undefined ? params.set : RING, params.box !== undefined ? params.box : DEFAULT_BOX,
       params.eps !== undefined ? params.eps : DEFAULT_EPS);
  // A method the page does not know is left in the input, for the module to refuse.
  if (params.method !== undefined && ![...methodField.options].some(o => o.value === params.method))
    methodField.add(new Option(params.method, params.method));
  if (params.method !== undefined) methodField.value = params.method;
  if (params.undecodable) {
    showProblem(0, 'The ' + params.undecodable + ' in the address is not valid percent-encoding.', 0);
  } else {
    const input = fieldsInput();
    const result = check(input);
    if (params.threads !== undefined && result.fault !== 5) {
      note.textContent = 'This page paves on one thread: threads=' + params.threads + ' is ignored.';
      note.hidden = false;
    }
    if (result.fault !== 0) showProblem(result.fault, result.why, result.column);
    else {
      good = input;
      current = startBox = boxOf(good.box);
      document.title = good.set + ' \u2014 sivia';
    }
  }

  // A new backing size clears the picture: the paving is done again at it, once the
  // resizing pauses.
  let resizing = 0;
  return () => {
    shown = null;
    place();
    canvas.removeAttribute('aria-label');
    clearTimeout(resizing);
    resizing = setTimeout(pave, 100);
  };
}

// The input as the module reads it: each field ended by a NUL byte, in UTF-8.
function inputBytes(input) {
  return new TextEncoder().encode([input.set, input.box, input.eps, input.method, input.threads].join('\0') + '\0');
}

// The worker that paves: its own instance of the module, one input at a time. It posts
// progress while it paves and then the picture, or why it failed.
function paverMain() {
  let sivia = null, ready = null, job = 0, lastProgress = 0, lastPicture = 0, paving = null;
  const text = address => {
    const bytes = new Uint8Array(sivia.memory.buffer, address);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  };
  // The client area as a message: a copy of its pixels, handed over to the page. (A
  // bitmap made here is not freed before the paving's one long call into the module
  // returns, so a long paving would hold every picture so far.)
  // A picture so far shows what is not painted yet as the form's background, not
  // as the white the paving starts from (no leaf is white).
  function picture(message, soFar) {
    const pixels = new Uint32Array(sivia.memory.buffer, paving.address, paving.width * paving.height).slice();
    if (soFar) {
      for (let i = 0; i < pixels.length; ++i)
        if (pixels[i] === 0xffffffff) pixels[i] = 0xfff0f0f0;
    }
    message.pixels = pixels.buffer;
    postMessage(message, [message.pixels]);
  }
  // Every 50 ms the leaves so far, every 250 ms with the picture so far.
  const imports = { sivia: { progress: leaves => {
    const now = performance.now();
    if (now - lastProgress < 50) return;
    lastProgress = now;
    if (now - lastPicture < 250) return postMessage({ job, progress: leaves });
    lastPicture = now;
    picture({ job, progress: leaves }, true);
  } } };
  onmessage = event => {
    const m = event.data;
    if (m.module) {
      ready = WebAssembly.instantiate(m.module, imports).then(instance => {
        sivia = instance.exports;
        sivia._initialize();
        sivia.sivia_open();
      });
      return;
    }
    ready.then(() => run(m), error => postMessage({ job: m.job, failed: String(error) }));
  };
  function run(m) {
    job = m.job;
    const started = performance.now();
    lastProgress = lastPicture = started;
    try {
      const bytes = inputBytes(m.input);
      new Uint8Array(sivia.memory.buffer, sivia.sivia_explore_input(bytes.length), bytes.length).set(bytes);
      if (sivia.sivia_explore_check() !== 0) throw new Error(text(sivia.sivia_explore_message()));
      paving = { address: sivia.sivia_resize(m.width, m.height), width: m.width, height: m.height };
      sivia.sivia_explore_arm();
      sivia.sivia_click();
      const ms = performance.now() - started;
      picture({ job, leaves: [0, 1, 2].map(c => sivia.sivia_explore_leaves(c)), ms });
    } catch (error) {
      const stop = sivia && sivia.sivia_stop_message();
      postMessage({ job, failed: stop ? text(stop) : error.message || String(error) });
    }
  }
}
