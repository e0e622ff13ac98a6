// The explorer's address: the parameters a link gives, the address of a view, and the
// input as the module reads it.

// The programs' options; aspect=equal, the equal scales' toggle; and edit, which only
// opens the explorer.
const LINK_PARAMETERS = ['set', 'box', 'eps', 'method', 'threads', 'aspect', 'edit'];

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
// they are not the default, the threads when the link had them.
function linkText(input) {
  const encode = v => encodeURIComponent(v).replace(/%2C/g, ',');
  return 'set=' + encode(input.set) + '&box=' + encode(input.box) + '&eps=' + encode(input.eps) +
         (input.method === 'separator' ? '&method=separator' : '') +
         (input.threads ? '&threads=' + encode(input.threads) : '') + (input.equal ? '&aspect=equal' : '');
}

// The page's address for an input, in the fragment or the query as the page was opened.
function addressOf(input, inFragment) {
  return inFragment ? location.pathname + location.search.replace(/^\?$/, '') + '#' + linkText(input)
                    : location.pathname + '?' + linkText(input);
}

// The input as the module reads it: the set, the box, epsilon, the method and the
// threads, each ended by a NUL byte, in UTF-8.
function inputBytes(input) {
  return new TextEncoder().encode([input.set, input.box, input.eps, input.method, input.threads].join('\0') + '\0');
}
