// Zoom and pan: the wheel, a drag, a pinch, the keys, a click and a double-click on the
// canvas, turned into boxes for the view.

// A box rounded to a few digits beyond its size, as the fields show it; null when it
// is too small or too large to pave.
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

// The world point under (px, py), CSS pixels from the top left of a view width x height
// of box b.
function worldAt(b, px, py, width, height) {
  return [b.xmin + px / width * (b.xmax - b.xmin), b.ymax - py / height * (b.ymax - b.ymin)];
}

// Box b scaled by factor about the world point (x, y): a factor below 1 zooms in.
function zoomed(b, x, y, factor) {
  return { xmin: x + (b.xmin - x) * factor, xmax: x + (b.xmax - x) * factor,
           ymin: y + (b.ymin - y) * factor, ymax: y + (b.ymax - y) * factor };
}

// Listens on the canvas and the document. view: the element the canvas fills. to:
//   current()       the box in the view, or null
//   moveTo(b, now)  the view to box b, paved now or once the gesture pauses
//   home()          back to the home box
//   click()         a press and release that did not move
//   ended()         a gesture is over (a drag or pinch released, a wheel paused, a key)
function Gestures(view, to) {
  const size = () => [view.clientWidth, view.clientHeight];
  function zoomAt(px, py, factor) {
    const b = to.current();
    if (!b) return;
    const [x, y] = worldAt(b, px, py, ...size());
    to.moveTo(zoomed(b, x, y, factor));
  }
  // Moves the picture by (dx, dy) CSS pixels.
  function panBy(dx, dy) {
    const b = to.current();
    if (!b) return;
    const sx = dx / view.clientWidth * (b.xmax - b.xmin), sy = dy / view.clientHeight * (b.ymax - b.ymin);
    to.moveTo({ xmin: b.xmin - sx, xmax: b.xmax - sx, ymin: b.ymin + sy, ymax: b.ymax + sy });
  }
  function offset(event) {
    const r = view.getBoundingClientRect();
    return [event.clientX - r.left, event.clientY - r.top];
  }

  let wheeling = 0;
  canvas.addEventListener('wheel', event => {
    event.preventDefault();
    const unit = event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1;
    const [px, py] = offset(event);
    zoomAt(px, py, Math.pow(2, Math.max(-10, Math.min(10, event.deltaY * unit / 300))));
    clearTimeout(wheeling);
    wheeling = setTimeout(to.ended, 250);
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
  const release = event => {
    if (!pointers.delete(event.pointerId)) return;
    if (pointers.size === 0 && dragged) to.ended();
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('click', event => {
    if (event.button !== 0) return;
    if (dragged) {
      dragged = false;
      return;
    }
    canvas.focus({ preventScroll: true });
    to.click();
  });
  canvas.addEventListener('dblclick', event => {
    event.preventDefault();
    to.home();
  });
  // Keys on the canvas (or with nothing focused): 0 back home, + and - zoom about the
  // centre, the arrows pan by a tenth.
  document.addEventListener('keydown', event => {
    const target = event.target;
    if (target !== canvas && target !== document.body) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const [w, h] = size();
    const step = { ArrowLeft: [w / 10, 0], ArrowRight: [-w / 10, 0], ArrowUp: [0, h / 10], ArrowDown: [0, -h / 10] };
    if (event.key === '0') to.home();
    else if (event.key === '+' || event.key === '=') zoomAt(w / 2, h / 2, 0.5);
    else if (event.key === '-') zoomAt(w / 2, h / 2, 2);
    else if (step[event.key]) panBy(...step[event.key]);
    else return;
    event.preventDefault();
    to.ended();
  });
}
