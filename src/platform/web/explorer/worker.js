// The paving in a worker: the page's side of the protocol (Paver) and the worker's
// (paverMain). The page posts { module } once, then { job, input, width, height, ports? }
// for each paving; the worker answers { job, progress, pixels? } while it paves, then
// { job, leaves, areas, ms, pixels } or { job, failed }. For the leaves as CSV the page
// posts { job, input, csv: true, ports? } to a worker of its own, which answers { job, csv }
// (the bytes) or { job, failed }. With ports (one to each of the page's pool of workers,
// which get { module, pool: true } once and { port } for each paving), the worker paves
// on them (subtrees.js); without, on its own.

// Paves inputs one at a time; a new one abandons the one under way. answer(m) gets the
// worker's messages of the newest job (and those of the page itself, without workers);
// check(input) is the editor's, which also hands the page's own instance the input.
function Paver(module, answer, check) {
  const script = [inputBytes, subtreeRecords, Subtrees, subtreeBytes, paintTile, moduleText, SubtreeServer].map(f => f.toString()).join('\n');
  const workerUrl = URL.createObjectURL(new Blob([script + '\n(' + paverMain.toString() + ')()'],
                                                 { type: 'text/javascript' }));
  let workers = typeof Worker === 'function', worker = null, job = 0;
  const pool = [];  // the workers that pave subtrees, kept from one paving to the next

  const counts = () => ({ leaves: [0, 1, 2].map(c => sivia.sivia_explore_leaves(c)),
                          areas: [0, 1, 2].map(c => sivia.sivia_explore_area(c)) });

  function newWorker() {
    worker = new Worker(workerUrl, { name: 'sivia painter' });
    worker.onmessage = event => { if (event.data.job === job) answer(event.data); };
    worker.onerror = event => {
      event.preventDefault();
      answer({ job, failed: event.message || 'the worker failed' });
    };
    worker.postMessage({ module });
  }

  // Without workers the page paves itself, and answers nothing until it is done.
  function paveHere(input, width, height, started) {
    let result = null, pixels = null;
    call(() => {
      if (check(input).fault !== 0) return;
      const address = sivia.sivia_resize(width, height);
      if (!sivia.sivia_explore_arm()) return;
      sivia.sivia_click();
      result = counts();
      pixels = new Uint8Array(sivia.memory.buffer, address, width * height * 4).slice().buffer;
    });
    if (pixels) answer(Object.assign(result, { job, pixels, ms: performance.now() - started }));
  }

  // Ports to the pool's workers for a paving of input, which the page's instance holds
  // checked good: none where it paves on one worker (a few hundred eps across, or
  // threads=1), else one for each of its workers, the pool grown to that many.
  function ports(input) {
    let n = 0;
    call(() => { if (check(input).fault === 0) n = sivia.sivia_subtrees_workers(navigator.hardwareConcurrency || 1); });
    if (n < 2) return [];
    try {
      while (pool.length < n) {
        const w = new Worker(workerUrl, { name: 'sivia paver ' + (pool.length + 1) });
        w.onerror = event => event.preventDefault();  // what fails is posted to the painter
        w.postMessage({ module, pool: true });
        pool.push(w);
      }
    } catch (error) {
      return [];  // as many workers as that are not allowed here: the painter paves alone
    }
    return pool.slice(0, n).map(w => {
      const channel = new MessageChannel();
      w.postMessage({ port: channel.port2 }, [channel.port2]);
      return channel.port1;
    });
  }
  return {
    busy: false,
    // Starts paving input at width x height; true if it runs in a worker.
    pave(input, width, height, started) {
      if (this.busy) this.stop();
      if (!worker && workers) {
        try {
          newWorker();
        } catch (error) {
          workers = false;  // not allowed here (a policy, say)
        }
      }
      this.busy = true;
      ++job;
      if (!worker) {
        paveHere(input, width, height, started);
        return false;
      }
      const p = ports(input);
      worker.postMessage({ job, input, width, height, ports: p }, p);
      return true;
    },
    // A promise of the leaves of input as CSV bytes, paved in a worker of their own (or
    // here, without workers).
    leaves(input) {
      if (!workers) {
        let bytes = null;
        call(() => {
          if (check(input).fault !== 0) return;
          const address = sivia.sivia_explore_csv();
          if (address) bytes = new Uint8Array(sivia.memory.buffer, address, sivia.sivia_explore_csv_size()).slice();
        });
        return bytes ? Promise.resolve(bytes) : Promise.reject(new Error('the page stopped'));
      }
      return new Promise((resolve, reject) => {
        const own = new Worker(workerUrl, { name: 'sivia leaves' });
        const end = () => own.terminate();
        own.onmessage = event => {
          end();
          if (event.data.csv) resolve(event.data.csv);
          else reject(new Error(event.data.failed));
        };
        own.onerror = event => {
          event.preventDefault();
          end();
          reject(new Error(event.message || 'the worker failed'));
        };
        own.postMessage({ module });
        const p = ports(input);
        own.postMessage({ job: 0, input, csv: true, ports: p }, p);
      });
    },
    // The paving under way is over; its worker stays for the next.
    done() { this.busy = false; },
    // Ends the paving under way and its worker (the pool's finish the subtree they pave
    // and take the next paving's); after a failure, the pool's too.
    stop(failed) {
      this.busy = false;
      if (worker) worker.terminate();
      worker = null;
      if (failed) for (const w of pool.splice(0)) w.terminate();
    },
  };
}

// The worker that paves: its own instance of the module, one input at a time. It posts
// progress while it paves and then the picture, or why it failed.
function paverMain() {
  let sivia = null, ready = null, job = 0, lastProgress = 0, lastPicture = 0, paving = null, server = null;
  const text = address => moduleText(sivia, address);
  // The client area as a message: a copy of its pixels, handed over to the page. (A
  // bitmap made here is not freed before the paving's one long call into the module
  // returns, so a long paving would hold every picture so far.) A picture so far shows
  // what is not painted yet as the form's background, not as the white the paving
  // starts from (no leaf is white).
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
  }, leaves: count => server.chunk(count) } };
  onmessage = event => {
    const m = event.data;
    if (m.module) {
      ready = WebAssembly.instantiate(m.module, imports).then(instance => {
        sivia = instance.exports;
        sivia._initialize();
        sivia.sivia_open();
        if (m.pool) server = SubtreeServer(sivia);
      });
      return;
    }
    if (m.port) return ready.then(() => server.serve(m.port));
    ready.then(() => run(m), error => postMessage({ job: m.job, failed: String(error) }));
  };
  const counts = () => ({ leaves: [0, 1, 2].map(c => sivia.sivia_explore_leaves(c)),
                          areas: [0, 1, 2].map(c => sivia.sivia_explore_area(c)) });
  const failure = error => {
    const stop = sivia && sivia.sivia_stop_message();
    postMessage({ job, failed: stop ? text(stop) : error.message || String(error) });
  };
  // The paving of input checked good on the pool's workers, through ports.
  function onPorts(m, started) {
    if (m.csv) {
      return Subtrees(sivia, m.ports, m.input, { start: () => sivia.sivia_subtrees_csv_start(), paint: sivia.sivia_subtrees_csv, own: sivia.sivia_subtrees_csv_own,
                                                      chunk: (root, bytes) => sivia.sivia_subtrees_csv_bytes(subtreeBytes(sivia, root, bytes)) },
                      () => {
                        const address = sivia.sivia_subtrees_csv_text();
                        const csv = new Uint8Array(sivia.memory.buffer, address, sivia.sivia_explore_csv_size()).slice();
                        postMessage({ job: m.job, csv: csv.buffer }, [csv.buffer]);
                      }, why => postMessage({ job: m.job, failed: why }));
    }
    const mine = m.job;
    const { address, width, height } = paving;
    Subtrees(sivia, m.ports, m.input, { start: () => sivia.sivia_subtrees_paint_start(), paint: sivia.sivia_subtrees_paint, own: sivia.sivia_subtrees_paint_own,
                                    frame: { width, height },
                                    chunk: (root, record) => paintTile(sivia, address, width, height, record) },
             () => picture(Object.assign(counts(), { job: mine, ms: performance.now() - started })),
             why => postMessage({ job: mine, failed: why }));
  }
  function run(m) {
    job = m.job;
    const started = performance.now();
    lastProgress = lastPicture = started;
    try {
      const bytes = inputBytes(m.input);
      new Uint8Array(sivia.memory.buffer, sivia.sivia_explore_input(bytes.length), bytes.length).set(bytes);
      if (sivia.sivia_explore_check() !== 0) throw new Error(text(sivia.sivia_explore_message()));
      if (m.ports && m.ports.length > 0) {
        paving = m.csv ? null : { address: sivia.sivia_resize(m.width, m.height), width: m.width, height: m.height };
        if (!m.csv) sivia.sivia_explore_arm();
        return onPorts(m, started);
      }
      if (m.csv) {
        const address = sivia.sivia_explore_csv();  // (which may grow the memory)
        const csv = new Uint8Array(sivia.memory.buffer, address, sivia.sivia_explore_csv_size()).slice();
        return postMessage({ job, csv: csv.buffer }, [csv.buffer]);
      }
      paving = { address: sivia.sivia_resize(m.width, m.height), width: m.width, height: m.height };
      sivia.sivia_explore_arm();
      sivia.sivia_click();
      const ms = performance.now() - started;
      picture(Object.assign(counts(), { job, ms }));
    } catch (error) {
      failure(error);
    }
  }
}
