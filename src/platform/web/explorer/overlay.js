// Over the picture: the axes with ticks along its edges, the coordinates under the
// pointer, and the legend of the last paving. None of it is drawn on the canvas, whose
// pixels stay the paving's.

// The step between ticks: 1, 2 or 5 times a power of ten, the smallest that leaves at
// least `gap` pixels between ticks on an axis `pixels` long spanning `span` units.
function tickStep(span, pixels, gap) {
  const least = span * gap / pixels;
  let step = Math.pow(10, Math.floor(Math.log10(least)));
  for (const m of [1, 2, 5, 10]) {
    if (step * m >= least) return step * m;
  }
  return step * 10;
}

// The digits after the point that tell values `step` apart.
function stepDigits(step) { return Math.max(0, Math.min(100, -Math.floor(Math.log10(step) + 1e-9))); }

// The multiples of step in [lo, hi], each with its label.
function ticks(lo, hi, step) {
  const out = [], digits = stepDigits(step);
  for (let k = Math.ceil(lo / step); k * step <= hi && out.length < 1000; ++k) {
    const v = k * step;
    out.push({ value: v, label: (Math.abs(v) < step / 2 ? 0 : v).toFixed(digits) });
  }
  return out;
}

// The digits after the point that the zoom warrants for a point under the pointer: those
// of the width of one CSS pixel, on the finer axis.
function pointerDigits(b, width, height) {
  const pixel = Math.min((b.xmax - b.xmin) / width, (b.ymax - b.ymin) / height);
  return Math.max(0, Math.min(100, Math.ceil(-Math.log10(pixel))));
}

// Box b widened about its centre so that a unit is as many pixels across as up on a
// view width x height.
function equalScales(b, width, height) {
  const sx = (b.xmax - b.xmin) / width, sy = (b.ymax - b.ymin) / height;
  if (sx === sy) return b;
  const s = Math.max(sx, sy), cx = (b.xmin + b.xmax) / 2, cy = (b.ymin + b.ymax) / 2;
  return sx < sy ? { xmin: cx - s * width / 2, xmax: cx + s * width / 2, ymin: b.ymin, ymax: b.ymax }
                 : { xmin: b.xmin, xmax: b.xmax, ymin: cy - s * height / 2, ymax: cy + s * height / 2 };
}

// v to four significant digits, rounded down (direction -1) or up (1) by a margin far
// wider than the rounding of a sum of leaf areas, so that the text bounds v.
function fourDigits(v, direction) {
  if (!(v > 0)) return '0';
  const unit = Math.pow(10, Math.floor(Math.log10(v)) - 3);
  const k = direction < 0 ? Math.floor(v / unit * (1 - 1e-12)) : Math.ceil(v / unit * (1 + 1e-12));
  return String(Number((k * unit).toPrecision(4)));
}

function Overlay(view) {
  const SVG = 'http://www.w3.org/2000/svg';
  const axes = document.getElementById('axes'), readout = document.getElementById('pointer');
  const legend = document.getElementById('legend');
  const count = new Intl.NumberFormat('en-US');
  const element = (name, attributes, text) => {
    const e = document.createElementNS(SVG, name);
    for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  };

  return {
    shown: true,  // the axes' toggle

    // The axes of the view of box b: x ticks along the bottom edge, y along the left.
    axes(b, editing) {
      axes.textContent = '';
      const on = b && (this.shown || editing);
      axes.toggleAttribute('hidden', !on);
      if (!on) return;
      const w = view.clientWidth, h = view.clientHeight;
      axes.setAttribute('viewBox', '0 0 ' + w + ' ' + h);
      const g = element('g', { class: 'ticks' });
      for (const t of ticks(b.xmin, b.xmax, tickStep(b.xmax - b.xmin, w, 70))) {
        const px = (t.value - b.xmin) / (b.xmax - b.xmin) * w;
        if (px < 12 || px > w - 12) continue;  // a label there would be cut
        g.append(element('line', { x1: px, x2: px, y1: h, y2: h - 6 }),
                 element('text', { x: px, y: h - 9, 'text-anchor': 'middle', 'data-value': t.value }, t.label));
      }
      for (const t of ticks(b.ymin, b.ymax, tickStep(b.ymax - b.ymin, h, 40))) {
        const py = (b.ymax - t.value) / (b.ymax - b.ymin) * h;
        if (py < 8 || py > h - 24) continue;  // cut, or over the x labels
        g.append(element('line', { x1: 0, x2: 6, y1: py, y2: py }),
                 element('text', { x: 9, y: py + 4, 'data-value': t.value }, t.label));
      }
      axes.append(g);
    },

    // The point under (px, py), CSS pixels of the view of box b; none for null.
    pointer(b, px, py) {
      if (!b || px === null) {
        readout.hidden = true;
        return;
      }
      const w = view.clientWidth, h = view.clientHeight, digits = pointerDigits(b, w, h);
      const [x, y] = worldAt(b, px, py, w, h);
      readout.textContent = 'x ' + x.toFixed(digits) + ', y ' + y.toFixed(digits);
      readout.hidden = false;
    },

    // The classes of the last paving with their leaves and areas. The set's area lies
    // between the inside area and that plus the undetermined one: shown rounded down and
    // up to four digits, which is far coarser than the rounding of the sums.
    legend(leaves, areas) {
      legend.textContent = '';
      if (!leaves) {
        legend.hidden = true;
        return;
      }
      const names = ['inside', 'outside', 'undetermined'];
      names.forEach((name, c) => {
        const row = document.createElement('div');
        row.className = name;
        row.append(Object.assign(document.createElement('span'), { className: 'swatch' }),
                   name + ' ' + count.format(leaves[c]) + ', area ' + Number(areas[c].toPrecision(4)));
        legend.append(row);
      });
      const total = document.createElement('div');
      total.className = 'bounds';
      total.textContent = 'area of the set: ' + fourDigits(areas[0], -1) + ' to ' + fourDigits(areas[0] + areas[2], 1);
      legend.append(total);
      legend.hidden = false;
    },
  };
}
