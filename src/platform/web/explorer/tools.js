// The bar under the row: the toggles for the axes and equal scales, saving the picture,
// the leaves and the link, and the help.

// Hands the browser a file to save.
function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// The gestures as the help lists them.
const GESTURES = [
  ['wheel, pinch', 'zoom about the pointer'], ['drag', 'pan'], ['click', 'pave again'],
  ['double-click, 0', 'back to the home box'], ['+ \u2212 arrows', 'zoom, pan'], ['Back', 'undo a zoom or a pan'],
];

// to: { axes(on), equal(on), leaves() a promise of the CSV's bytes or null, say(text) }.
function Tools(to) {
  const $ = id => document.getElementById(id);
  const toggle = (button, act) => button.addEventListener('click', () => {
    const on = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', String(on));
    act(on);
  });
  toggle($('axes-toggle'), on => to.axes(on));
  toggle($('equal-toggle'), on => to.equal(on));

  $('save-png').addEventListener('click', () => canvas.toBlob(blob => { if (blob) download(blob, 'sivia.png'); }, 'image/png'));
  $('save-csv').addEventListener('click', () => {
    const leaves = to.leaves();
    if (!leaves) return to.say('Nothing to save: the input is not good.');
    to.say('Paving the leaves for the CSV\u2026');
    leaves.then(bytes => {
      download(new Blob([bytes], { type: 'text/csv' }), 'sivia-leaves.csv');
      to.say('');
    }, error => to.say('The leaves could not be saved: ' + error.message));
  });
  $('save-link').addEventListener('click', () => {
    const done = () => to.say('The link is copied.');
    const shown = () => to.say('The link: ' + location.href);
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(location.href).then(done, shown);
    else shown();
  });

  const help = $('help'), helpButton = $('help-toggle');
  let filled = false;
  const showHelp = on => {
    if (on && !filled) {
      filled = true;
      const language = document.createElement('pre');
      call(() => { language.textContent = cString(sivia.sivia_explore_language()).trim(); });
      const list = document.createElement('dl');
      for (const [gesture, what] of GESTURES)
        list.append(Object.assign(document.createElement('dt'), { textContent: gesture }),
                    Object.assign(document.createElement('dd'), { textContent: what }));
      help.append(language, list);
    }
    help.hidden = !on;
    helpButton.setAttribute('aria-expanded', String(on));
  };
  helpButton.addEventListener('click', () => showHelp(help.hidden));
  document.addEventListener('keydown', event => { if (event.key === 'Escape' && !help.hidden) showHelp(false); });
}
