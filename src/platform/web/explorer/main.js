// The explorer: the page with a parameter of LINK_PARAMETERS in its address. make-page
// puts these scripts into sivia.html, inside the page's script, where they see the
// page's canvas, context, sivia (the module's exports), call, cString, stopped and say;
// the page calls addressParameters() when it starts and explorerMain() once the module
// runs. address.js reads and writes the link, editor.js the row of fields, gestures.js
// the zoom and pan, worker.js the paving in a worker, drawing.js the picture and its
// counts; this file holds the view and ties them together.

// The view's home: the box a double-click or the key 0 goes back to. It is the link's
// box, then the box of each new formula entered or of bounds typed and entered.
function homeAfterEntry(home, previous, entered, boxTyped) {
  return !home || !previous || previous.set !== entered.set || boxTyped ? boxOf(entered.box) : home;
}

// A box's text "XMIN,XMAX,YMIN,YMAX" as numbers.
function boxOf(text) {
  const b = text.split(',').map(Number);
  return { xmin: b[0], xmax: b[1], ymin: b[2], ymax: b[3] };
}

// Returns what the page calls on a new backing size.
function explorerMain(module, params) {
  const RING = '1 <= x^2 + y^2 + x*y <= 2', DEFAULT_BOX = '-3,3,-3,3', DEFAULT_EPS = '0.01';
  const form = document.getElementById('explorer');
  const view = document.getElementById('view');
  document.body.classList.add('exploring');
  canvas.tabIndex = 0;
  canvas.setAttribute('role', 'img');
  const editor = Editor(params), drawing = Drawing(view);
  const paver = Paver(module, answer, editor.check);

  let good = null;      // the input last checked good
  let home = null;      // the box a double-click goes back to
  let current = null;   // the box in the fields, which the gestures move
  let boxTyped = false; // a bound was typed since the last paving asked for
  let asked = null;     // the paving under way or last done
  let settle = 0;
  const PAUSE = 250;    // ms without a gesture before the new box is paved

  // The address follows the view.
  function follow() {
    try {
      history.replaceState(null, '', addressOf(good, params.inFragment));
    } catch (error) {
      // a browser that keeps the address of a file as it is
    }
    document.title = good.set + ' \u2014 sivia';
  }

  // Takes the fields as the new input: paves it if it is good, else says why and
  // keeps the last good picture.
  function commit() {
    const input = editor.input();
    const result = editor.check(input);
    if (stopped) return;
    if (result.fault !== 0) {
      editor.showProblem(result.fault, result.why, result.column);
      return;
    }
    editor.clearProblem();
    home = homeAfterEntry(home, good, input, boxTyped);
    good = input;
    current = boxOf(input.box);
    boxTyped = false;
    follow();
    pave();
  }

  // Paves the good input at the canvas's size; a paving under way is abandoned.
  function pave() {
    if (!good || canvas.width === 0 || canvas.height === 0) return;
    clearTimeout(settle);
    asked = { input: good, box: current, width: canvas.width, height: canvas.height, started: performance.now() };
    if (paver.pave(good, canvas.width, canvas.height, asked.started)) {
      drawing.paving();
      form.setAttribute('aria-busy', 'true');
    }
  }

  function answer(m) {
    if (m.progress !== undefined) return drawing.progress(m.progress, asked, m.pixels && drawing.draw(m, asked, current));
    form.removeAttribute('aria-busy');
    if (m.failed !== undefined) {
      paver.stop();
      return drawing.stopped(m.failed, asked);
    }
    paver.done();
    if (drawing.draw(m, asked, current)) drawing.done(m.leaves, m.ms, asked);
  }

  // Moves the view to box b (world units): the fields, the address and the picture
  // follow, and the paving waits for the gesture to pause.
  function moveTo(b, now) {
    if (!good) return;
    const t = tidy(b);
    if (!t) return;
    const before = editor.input();
    editor.showBox(t);
    const input = Object.assign({}, good, { box: editor.input().box });
    if (editor.check(input).fault !== 0) {
      editor.fill(before.set, before.box, before.eps, before.method);
      return;
    }
    current = t;
    good = input;
    boxTyped = false;
    editor.clearProblem();
    follow();
    drawing.place(current);
    clearTimeout(settle);
    if (now) pave();
    else settle = setTimeout(pave, PAUSE);
  }

  Gestures(view, {
    current: () => current,
    moveTo,
    home: () => { if (home) moveTo(home, true); },
    click: () => { if (!paver.busy && good) pave(); },  // else a paving of this input is under way
    ended: () => {},
  });
  form.addEventListener('submit', event => {
    event.preventDefault();
    commit();
  });
  for (const f of editor.boundFields) f.addEventListener('input', () => { boxTyped = true; });
  editor.methodField.addEventListener('change', commit);

  // The parameters: a bad one is shown with its message, the canvas left empty.
  editor.fill(params.set !== undefined ? params.set : RING, params.box !== undefined ? params.box : DEFAULT_BOX,
              params.eps !== undefined ? params.eps : DEFAULT_EPS, params.method !== undefined ? params.method : 'bisection');
  if (params.undecodable) {
    editor.showProblem(0, 'The ' + params.undecodable + ' in the address is not valid percent-encoding.', 0);
  } else {
    const input = editor.input();
    const result = editor.check(input);
    if (params.threads !== undefined && result.fault !== 5)
      editor.say('This page paves on one thread: threads=' + params.threads + ' is ignored.');
    if (result.fault !== 0) editor.showProblem(result.fault, result.why, result.column);
    else {
      good = input;
      current = home = boxOf(good.box);
      document.title = good.set + ' \u2014 sivia';
    }
  }

  // A new backing size clears the picture: the paving is done again at it, once the
  // resizing pauses.
  let resizing = 0;
  return () => {
    drawing.clear();
    clearTimeout(resizing);
    resizing = setTimeout(pave, 100);
  };
}
