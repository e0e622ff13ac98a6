// The explorer: the page with a parameter of LINK_PARAMETERS in its address. make-page
// puts these scripts into sivia.html, inside the page's script, where they see the
// page's canvas, context, sivia (the module's exports), call, cString, stopped and say;
// the page calls addressParameters() when it starts and explorerMain() once the module
// runs. address.js reads and writes the link, editor.js the row of fields, gestures.js
// the zoom and pan, worker.js the paving in a worker, subtrees.js on several, drawing.js
// the picture and its counts, overlay.js the axes, the pointer's coordinates and the
// legend, tools.js the bar of toggles and saves; this file holds the view and ties them
// together.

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

const RING = '1 <= x^2 + y^2 + x*y <= 2', DEFAULT_BOX = '-3,3,-3,3', DEFAULT_EPS = '0.01';
const PAUSE = 250;  // ms without a gesture before the new box is paved

class Explorer {
  constructor(module, params) {
    this.params = params;
    this.form = document.getElementById('explorer');
    this.view = document.getElementById('view');
    this.editor = Editor(params);
    this.drawing = Drawing(this.view);
    this.overlay = Overlay(this.view);
    this.paver = Paver(module, m => this.answer(m), this.editor.check);
    this.good = null;       // the input last checked good
    this.home = null;       // the box a double-click goes back to
    this.current = null;    // the box in the fields, which the gestures move
    this.boxTyped = false;  // a bound was typed since the last paving asked for
    this.asked = null;      // the paving under way or last done
    this.equal = false;     // equal scales: the box widened to the view's shape
    this.gesturing = false; // a gesture moves the view: its history entry is made
    this.settle = 0;        // the paving waiting for a gesture to pause
    this.resizing = 0;      // the paving waiting for a resize to pause
  }

  // The address follows the view.
  follow() {
    try {
      history.replaceState(null, '', addressOf(this.good, this.params.inFragment));
    } catch (error) {
      // a browser that keeps the address of a file as it is
    }
    document.title = this.good.set + ' \u2014 sivia';
  }

  // The picture and the axes where the view is.
  refresh() {
    this.drawing.place(this.current);
    this.overlay.axes(this.current, this.editor.editing());
  }

  // Box b widened to the view's shape, rounded as the fields show it; b itself when the
  // view has no size yet or that box cannot be paved.
  widened(b) {
    const w = this.view.clientWidth, h = this.view.clientHeight;
    return (w > 0 && h > 0 && tidy(equalScales(b, w, h))) || b;
  }

  // The fields' input, its box widened to the view's shape for equal scales.
  fieldsInput() {
    const input = this.editor.input();
    if (this.equal) {
      const t = this.widened(boxOf(input.box));
      input.box = [t.xmin, t.xmax, t.ymin, t.ymax].join(',');
    }
    input.equal = this.equal;
    return input;
  }

  // Takes the fields as the new input: paves it if it is good, else says why and
  // keeps the last good picture.
  commit() {
    const input = this.fieldsInput();
    const result = this.editor.check(input);
    if (stopped) return;
    if (result.fault !== 0) return this.editor.showProblem(result.fault, result.why, result.column);
    this.editor.clearProblem();
    this.home = homeAfterEntry(this.home, this.good, input, this.boxTyped);
    this.good = input;
    this.current = boxOf(input.box);
    if (this.equal) this.editor.showBox(this.current);
    this.boxTyped = false;
    this.follow();
    this.refresh();
    this.pave();
  }

  // Paves the good input at the canvas's size; a paving under way is abandoned.
  pave() {
    const good = this.good;
    if (!good || canvas.width === 0 || canvas.height === 0) return;
    clearTimeout(this.settle);
    this.asked = { input: good, box: this.current, width: canvas.width, height: canvas.height,
                   started: performance.now(), equal: good.equal };
    if (this.paver.pave(good, canvas.width, canvas.height, this.asked.started)) {
      this.drawing.paving();
      this.form.setAttribute('aria-busy', 'true');
    }
  }

  answer(m) {
    const asked = this.asked;
    if (m.progress !== undefined)
      return this.drawing.progress(m.progress, asked, m.pixels && this.drawing.draw(m, asked, this.current));
    this.form.removeAttribute('aria-busy');
    if (m.failed !== undefined) {
      this.paver.stop(true);
      return this.drawing.stopped(m.failed, asked);
    }
    this.paver.done();
    if (!this.drawing.draw(m, asked, this.current)) return;
    this.drawing.done(m.leaves, m.ms, asked);
    this.overlay.legend(m.leaves, m.areas);
  }

  // Moves the view to box b (world units): the fields, the address and the picture
  // follow, and the paving waits for the gesture to pause (or not, if now).
  moveTo(b, now) {
    if (!this.good) return;
    const t = tidy(b);
    if (!t) return;
    const before = this.editor.input();
    this.editor.showBox(t);
    const input = Object.assign({}, this.good, { box: this.editor.input().box });
    if (this.editor.check(input).fault !== 0) return this.editor.fill(before.set, before.box, before.eps, before.method);
    // One entry of the history for each gesture: Back goes to the view before it.
    if (!this.gesturing) {
      try {
        history.pushState(null, '', location.href);
      } catch (error) {
        // a browser that keeps the address of a file as it is
      }
      this.gesturing = true;
    }
    this.current = t;
    this.good = input;
    this.boxTyped = false;
    this.editor.clearProblem();
    this.follow();
    this.refresh();
    clearTimeout(this.settle);
    if (now) this.pave();
    else this.settle = setTimeout(() => this.pave(), PAUSE);
  }

  ended() { this.gesturing = false; }

  // Equal scales on or off: on widens the view's box at once.
  setEqual(on) {
    this.equal = on;
    if (!this.good) return;
    if (on) {
      this.moveTo(this.widened(this.current), true);
      this.ended();
    }
    this.good = Object.assign({}, this.good, { equal: on });
    this.follow();
    this.pave();
  }

  // The view of a link's parameters p: a bad one is shown with its message, the canvas
  // left as it is.
  start(p) {
    const editor = this.editor;
    editor.fill(p.set !== undefined ? p.set : RING, p.box !== undefined ? p.box : DEFAULT_BOX,
                p.eps !== undefined ? p.eps : DEFAULT_EPS, p.method !== undefined ? p.method : 'bisection');
    editor.fillData(p.vars || '', p.outliers || '', p.data || '');
    this.equal = p.aspect === 'equal';
    document.getElementById('equal-toggle').setAttribute('aria-pressed', String(this.equal));
    if (p.undecodable)
      return editor.showProblem(0, 'The ' + p.undecodable + ' in the address is not valid percent-encoding.', 0);
    if (p.aspect !== undefined && p.aspect !== 'equal' && p.aspect !== 'stretch')
      return editor.showProblem(0, "bad aspect '" + p.aspect + "': expected equal or stretch", 0);
    const input = Object.assign(editor.input(), { equal: this.equal });
    const result = editor.check(input);
    if (p.threads !== undefined && result.fault !== 5)
      editor.say('This page paves on ' + p.threads + (p.threads === '1' ? ' worker' : ' workers') + ': threads=' +
                 p.threads + '.');
    if (result.fault !== 0) return editor.showProblem(result.fault, result.why, result.column);
    editor.clearProblem();
    this.good = input;
    this.current = boxOf(input.box);
    this.home = this.home || this.current;
    document.title = input.set + ' \u2014 sivia';
  }

  // A new backing size: no picture until the paving at it, once the resizing pauses;
  // with equal scales the box is widened to the new shape.
  resized() {
    this.drawing.clear();
    if (this.equal && this.good) {
      this.current = this.widened(this.current);
      this.editor.showBox(this.current);
      this.good = Object.assign({}, this.good, { box: this.editor.input().box });
      this.follow();
    }
    this.refresh();
    clearTimeout(this.resizing);
    this.resizing = setTimeout(() => this.pave(), 100);
  }

  // The gestures, the bar, the row and Back.
  listen() {
    const view = this.view;
    Gestures(view, {
      current: () => this.current,
      moveTo: (b, now) => this.moveTo(b, now),
      home: () => {
        if (this.home) this.moveTo(this.home, true);
        this.ended();
      },
      click: () => { if (!this.paver.busy && this.good) this.pave(); },  // else this input is being paved
      ended: () => this.ended(),
    });
    canvas.addEventListener('pointermove', event => {
      const r = view.getBoundingClientRect();
      this.overlay.pointer(this.current, event.clientX - r.left, event.clientY - r.top);
    });
    canvas.addEventListener('pointerleave', () => this.overlay.pointer(null, null, null));
    for (const kind of ['focusin', 'focusout']) document.addEventListener(kind, () => setTimeout(() => this.refresh(), 0));
    Tools({
      axes: on => {
        this.overlay.shown = on;
        this.refresh();
      },
      equal: on => this.setEqual(on),
      leaves: () => this.good ? this.paver.leaves(this.good) : null,
      say: text => this.editor.say(text),
    });
    this.form.addEventListener('submit', event => {
      event.preventDefault();
      this.commit();
    });
    for (const f of this.editor.boundFields) f.addEventListener('input', () => { this.boxTyped = true; });
    this.editor.methodField.addEventListener('change', () => this.commit());
    // A .csv file dropped anywhere on the page becomes the table.
    addEventListener('dragover', event => event.preventDefault());
    addEventListener('drop', event => {
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (!file) return;
      event.preventDefault();
      file.text().then(text => {
        this.editor.fillData(undefined, undefined, text);
        this.commit();
      });
    });
    // Back and Forward: the view of that entry's address.
    addEventListener('popstate', () => {
      const p = addressParameters();
      if (!p || p.undecodable) return;
      this.start(p);
      this.ended();
      this.refresh();
      this.pave();
    });
  }
}

// Returns what the page calls on a new backing size.
function explorerMain(module, params) {
  document.body.classList.add('exploring');
  canvas.tabIndex = 0;
  canvas.setAttribute('role', 'img');
  const explorer = new Explorer(module, params);
  explorer.listen();
  explorer.start(params);
  return () => explorer.resized();
}
