// The row of fields: what they hold as an input, and a bad input's message over the
// top of the picture.

// The explorer's form; params are the link's (threads, which has no field, is kept).
function Editor(params) {
  const field = id => document.getElementById(id);
  const setField = field('set'), epsField = field('eps'), methodField = field('method');
  const boundFields = ['xmin', 'xmax', 'ymin', 'ymax'].map(field);
  const problem = field('problem'), note = field('note');
  const varsField = field('vars'), outliersField = field('outliers'), dataField = field('data');
  const allFields = [setField, epsField, methodField, ...boundFields, varsField, outliersField, dataField];

  function boxText() { return boundFields.map(f => f.value.trim()).join(','); }

  // The bounds' labels name the unknowns of the names field (x and y unless it gives two).
  function relabel() {
    const names = varsField.value.split(',').map(n => n.trim());
    const [h, v] = names.length === 2 && names[0] && names[1] ? names : ['x', 'y'];
    boundFields[0].labels[0].firstChild.textContent = h + ' from ';
    boundFields[1].setAttribute('aria-label', h + ' to');
    boundFields[2].labels[0].firstChild.textContent = v + ' from ';
    boundFields[3].setAttribute('aria-label', v + ' to');
  }
  varsField.addEventListener('input', relabel);

  const editor = {
    setField, epsField, methodField, boundFields, dataField,

    // The unknowns' names, the outliers and the table, where given; the data row opens
    // when one of them is not empty.
    fillData(vars, outliers, data) {
      if (vars !== undefined) varsField.value = vars;
      if (outliers !== undefined) outliersField.value = outliers;
      if (data !== undefined) dataField.value = data;
      if (varsField.value || outliersField.value || dataField.value) field('data-row').open = true;
      relabel();
    },

    fill(set, box, eps, method) {
      setField.value = set;
      const bounds = box.split(',');
      boundFields.forEach((f, i) => { f.value = bounds.length === 4 ? bounds[i].trim() : i === 0 ? box : ''; });
      epsField.value = eps;
      // A method the page does not know stays in the input, for the module to refuse.
      if (![...methodField.options].some(o => o.value === method)) methodField.add(new Option(method, method));
      methodField.value = method;
    },

    // The box b (numbers) in the bound fields.
    showBox(b) {
      [b.xmin, b.xmax, b.ymin, b.ymax].forEach((v, i) => { boundFields[i].value = String(v); });
    },

    input() {
      return { set: setField.value.trim(), box: boxText(), eps: epsField.value.trim(), method: methodField.value,
               threads: params.threads || '', vars: varsField.value.trim(), outliers: outliersField.value.trim(),
               data: dataField.value };
    },

    // Hands the main instance the input; 0 if good, else the field at fault (1 the set,
    // 2 the box, 3 epsilon, 4 the method, 5 the threads, 6 the unknowns' names, 7 the
    // outliers, 8 the table) with the module's message and column.
    check(input) {
      const bytes = inputBytes(input);
      let fault = -1, why = '', column = 0;
      call(() => {
        new Uint8Array(sivia.memory.buffer, sivia.sivia_explore_input(bytes.length), bytes.length).set(bytes);
        fault = sivia.sivia_explore_check();
        why = cString(sivia.sivia_explore_message());
        column = sivia.sivia_explore_column();
      });
      return { fault, why, column };
    },

    // The message of a bad input, with the formula echoed and its column marked.
    showProblem(which, why, column) {
      problem.textContent = '';
      const fields = [null, setField, boundFields[0], epsField, methodField, null, varsField, outliersField, dataField];
      for (const f of allFields) f.removeAttribute('aria-invalid');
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
                     : which === 5 ? 'The threads in the address: ' + why : which === 8 ? why.replace(/^the table:(\d+): /, 'The table, line $1: ') : why);
      problem.dataset.column = which === 1 ? String(column) : '';
      problem.hidden = false;
    },

    clearProblem() {
      problem.hidden = true;
      problem.textContent = '';
      for (const f of allFields) f.removeAttribute('aria-invalid');
    },

    // A line under the row, for what the page takes from a link but does not do.
    say(text) {
      note.textContent = text;
      note.hidden = !text;
    },

    // Whether a field of the row has the focus.
    editing() { return allFields.includes(document.activeElement); },
  };
  return editor;
}
