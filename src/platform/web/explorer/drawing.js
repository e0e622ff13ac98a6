// The picture: a paving's pixels on the canvas, the preview of a gesture, and what the
// status line and the canvas's description say of it.

// The CSS transform that shows the picture of box `shown` where it lies in the view of
// box `current`, on a canvas width x height CSS pixels with its origin at its top left:
// { ax, ay } the scales, { bx, by } the shift in CSS pixels. A world point at pixel p of
// the picture is at pixel (ax * p.x + bx, ay * p.y + by) of the view.
function previewTransform(shown, current, width, height) {
  const cw = current.xmax - current.xmin, ch = current.ymax - current.ymin;
  return { ax: (shown.xmax - shown.xmin) / cw, ay: (shown.ymax - shown.ymin) / ch,
           bx: (shown.xmin - current.xmin) / cw * width, by: (current.ymax - shown.ymax) / ch * height };
}

function Drawing(view) {
  const count = new Intl.NumberFormat('en-US');
  const status = document.getElementById('status');
  let shown = null;  // the box of the picture on the canvas, null for none

  const drawing = {
    // Moves and scales the picture to where its box lies in the view of box current.
    place(current) {
      if (!shown || !current) {
        canvas.style.transform = '';
        return;
      }
      const t = previewTransform(shown, current, view.clientWidth, view.clientHeight);
      canvas.style.transform = t.ax === 1 && t.ay === 1 && t.bx === 0 && t.by === 0 ? ''
                             : 'translate(' + t.bx + 'px,' + t.by + 'px) scale(' + t.ax + ',' + t.ay + ')';
    },

    // The picture of the paving asked for, if the canvas still has its size.
    draw(m, asked, current) {
      if (asked.width !== canvas.width || asked.height !== canvas.height) return false;  // resized meanwhile
      context.putImageData(new ImageData(new Uint8ClampedArray(m.pixels), asked.width, asked.height), 0, 0);
      shown = asked.box;
      drawing.place(current);
      return true;
    },

    // A new backing size: no picture until the next paving.
    clear() {
      shown = null;
      drawing.place(null);
      canvas.removeAttribute('aria-label');
    },

    progress(leaves, asked, pictured) {
      if (pictured) canvas.setAttribute('aria-label', 'Part of the paving of the set ' + asked.input.set + ', under way.');
      status.textContent = 'Paving\u2026 ' + count.format(leaves) + ' leaves so far, ' +
                           ((performance.now() - asked.started) / 1000).toFixed(1) + ' s';
    },

    stopped(why, asked) {
      status.textContent = 'The paving stopped: ' + why + ' (the canvas is ' + asked.width + ' \u00d7 ' +
                           asked.height + ' device pixels).';
    },

    // The counts of a finished paving, in the line and the canvas's description.
    done(leaves, ms, asked) {
      const [inside, outside, undetermined] = leaves;
      // The classes first: on a narrow screen the end of the line may be cut.
      status.textContent = count.format(inside) + ' inside, ' + count.format(outside) + ' outside, ' +
                           count.format(undetermined) + ' undetermined (' +
                           count.format(inside + outside + undetermined) + ' leaves), ' +
                           (asked.equal ? 'equal scales, ' : '') + 'paved in ' + Math.round(ms) + ' ms';
      status.title = status.textContent;
      const b = asked.input.box.split(',');
      // The unknowns as named (checked good: two names), else x and y.
      const [h, v] = asked.input.vars ? asked.input.vars.split(',') : ['x', 'y'];
      canvas.setAttribute('aria-label', 'Paving of the set ' + asked.input.set + ' over ' + h + ' from ' + b[0] +
                          ' to ' + b[1] + ' and ' + v + ' from ' + b[2] + ' to ' + b[3] + ', epsilon ' +
                          asked.input.eps + ': ' +
                          count.format(inside) + ' leaves inside (red), ' + count.format(outside) +
                          ' leaves outside (blue), ' + count.format(undetermined) + ' leaves undetermined (yellow).' +
                          (asked.input.method === 'separator' ? ' Paved by the separator.' : ''));
    },

    paving() { status.textContent = 'Paving\u2026'; },
  };
  return drawing;
}
