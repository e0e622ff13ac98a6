// The explorer's address: the parameters a link gives, the address of a view, and the
// input as the module reads it.

// The programs' options (data is the table's text, not a file's name); aspect=equal, the
// equal scales' toggle; and edit, which only opens the explorer.
const LINK_PARAMETERS = ['set', 'box', 'eps', 'method', 'threads', 'aspect', 'edit', 'vars', 'outliers', 'data'];

// The explorer's parameters from the address: the query's, then the fragment's over
// them; null when there are none (the page is the program's window). Values are
// percent-decoded; a '+' stays a '+'.
function addressParameters() {
  let params = null;
  let inFragment = false;
  for (const [part, fragment] of [[location.search, false], [location.hash, true]]) {
    for (const pair of part.slice(1).split('&')) {
      const at = pair.indexOf('=');
      const name = at < 0 ? pair : pair.slice(0, at);
      if (!LINK_PARAMETERS.includes(name)) continue;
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

// The parameters of an input, as a link writes them: the method and the aspect when
// they are not the default, the threads when the link had them, the unknowns' names,
// the outliers and the table when given.
function linkText(input) {
  const encode = v => encodeURIComponent(v).replace(/%2C/g, ',');
  return 'set=' + encode(input.set) + '&box=' + encode(input.box) + '&eps=' + encode(input.eps) +
         (input.method === 'separator' ? '&method=separator' : '') +
         (input.threads ? '&threads=' + encode(input.threads) : '') + (input.equal ? '&aspect=equal' : '') +
         (input.vars ? '&vars=' + encode(input.vars) : '') + (input.outliers ? '&outliers=' + encode(input.outliers) : '') +
         (input.data ? '&data=' + encode(input.data) : '');
}

// The page's address for an input, in the fragment or the query as the page was opened;
// one with a table always in the fragment, which the browser never sends to a server.
function addressOf(input, inFragment) {
  return inFragment || input.data ? location.pathname + location.search.replace(/^\?$/, '') + '#' + linkText(input)
                    : location.pathname + '?' + linkText(input);
}

// The input as the module reads it: the set, the box, epsilon, the method, the threads,
// the unknowns' names, the outliers and the table, each ended by a NUL byte, in UTF-8.
function inputBytes(input) {
  return new TextEncoder().encode([input.set, input.box, input.eps, input.method, input.threads, input.vars || '',
                                   input.outliers || '', input.data || ''].join('\0') + '\0');
}
