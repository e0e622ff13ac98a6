// Paving on several workers, without shared memory: the painter (the worker that paints
// or writes the CSV) walks the tree above the subtrees in its own instance of the
// module and hands each subtree's root box to one of the page's pool of workers, which
// posts the subtree's leaves back; the painter paints the walk's leaves and the
// subtrees' in the order of the walk, which is the order one thread gives. These
// functions run in the workers (worker.js puts them into the workers' script).
//
// On a port between the painter and a pool worker: { input } once, then { task, root }
// for each subtree (root: xlo, xhi, ylo, yhi), answered by { task, leaves, count, done }
// (leaves: a Float64Array holding count records of five doubles, see src/app/web_subtrees.cpp) one
// or more times, or { failed }; { close } ends the port. The worker copies its leaves
// into one of a few arrays it keeps, the smallest that holds them, which the message
// copies: a worker that made (or handed over) an array for each message would leave its
// heap hundreds of megabytes of them to collect, as it allocates too little else for its
// collector to run in time; the painter's heap, which takes them all, collects them.

// The records of the module's exchange buffer: count of them, as a view (not a copy).
function subtreeRecords(sivia, count) {
  return new Float64Array(sivia.memory.buffer, sivia.sivia_subtrees_buffer(), count * 5);
}

// The painter's side, for the input last checked good in sivia: walks and paints, with
// sink.paint(count) taking the first count leaves of the exchange buffer, then calls
// done(), or failed(why). At most `ahead` subtrees are handed out beyond the one being
// painted (each pool worker holds an even share of them), so what waits to be painted stays
// bounded whatever the paving.
function Subtrees(sivia, ports, input, sink, done, failed) {
  const n = ports.length, ahead = 8 * n, chunk = 4096;
  const pieces = [];       // in paint order: { leaves } from the walk, or a subtree's { chunks, done }
  let head = 0;            // pieces[head] is painted next
  const waiting = [];      // subtrees walked, not handed out yet
  const held = new Array(n).fill(0);  // subtrees each worker holds
  const tasks = new Map(); // handed out, by number
  let walked = false, nextTask = 0, handed = 0, painted = 0, over = false;


  function paint(leaves) {
    for (let at = 0; at < leaves.length; at += chunk * 5) {
      const part = leaves.subarray(at, Math.min(leaves.length, at + chunk * 5));
      subtreeRecords(sivia, part.length / 5).set(part);
      sink.paint(part.length / 5);
    }
  }

  // The walk's next records: runs of leaves and the subtrees between them.
  function walk() {
    const count = sivia.sivia_subtrees_walk();
    if (count === 0) {
      walked = true;
      return;
    }
    const records = subtreeRecords(sivia, count);
    let run = 0;
    const endRun = i => {
      if (i > run) pieces.push({ leaves: records.slice(run * 5, i * 5) });
    };
    for (let i = 0; i < count; ++i) {
      if (records[i * 5] !== 3) continue;
      endRun(i);
      run = i + 1;
      const piece = { task: nextTask++, root: Array.from(records.subarray(i * 5 + 1, i * 5 + 5)), chunks: [], done: false };
      pieces.push(piece);
      waiting.push(piece);
    }
    endRun(count);
  }

  function handOut() {
    while (waiting.length > 0 && handed - painted < ahead) {
      let w = 0;
      for (let i = 1; i < n; ++i) if (held[i] < held[w]) w = i;
      if (held[w] >= ahead / n) return;
      const piece = waiting.shift();
      piece.worker = w;
      ++held[w];
      ++handed;
      tasks.set(piece.task, piece);
      ports[w].postMessage({ task: piece.task, root: piece.root });
    }
  }

  function end() {
    over = true;
    for (const port of ports) {
      port.postMessage({ close: true });
      port.close();
    }
  }

  function pump() {
    while (!over) {
      while (!walked && waiting.length < 4 * n) walk();
      handOut();
      if (head === pieces.length) {
        if (!walked) continue;
        end();
        return done();
      }
      const piece = pieces[head];
      if (piece.leaves) {
        paint(piece.leaves);
      } else {
        for (const leaves of piece.chunks) paint(leaves);
        piece.chunks = [];
        if (!piece.done) return;  // its worker posts the rest
        tasks.delete(piece.task);
        ++painted;
      }
      pieces[head++] = null;
      if (head >= 1024) {
        pieces.splice(0, head);
        head = 0;
      }
    }
  }

  // Whatever fails stops the paving: the module's own message if it has one.
  function guarded(f) {
    if (over) return;
    try {
      f();
    } catch (error) {
      end();
      const stop = sivia.sivia_stop_message();
      failed(stop ? moduleText(sivia, stop) : error.message || String(error));
    }
  }

  ports.forEach((port, w) => {
    port.onmessage = event => guarded(() => {
      const m = event.data;
      if (m.failed !== undefined) throw new Error(m.failed);
      const piece = tasks.get(m.task);
      piece.chunks.push(m.leaves.subarray(0, m.count * 5));
      if (m.done) {
        piece.done = true;
        --held[w];
      }
      if (pieces[head] === piece) pump();
      else if (m.done) handOut();
    });
    port.postMessage({ input });
  });
  guarded(() => {
    if (!sivia.sivia_subtrees_walk_start()) throw new Error('no input to pave');
    sink.start();
    pump();
  });
}

// A NUL-ended string of the module's memory.
function moduleText(sivia, address) {
  const bytes = new Uint8Array(sivia.memory.buffer, address);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// A pool worker's side of a port: paves the subtrees the painter hands it, in its
// instance sivia (whose sivia.leaves import calls the returned object's chunk).
function SubtreeServer(sivia) {
  let checkedFor = null;  // the port whose input sivia holds
  let current = null;     // { port, task } being paved
  const outs = [];  // outs[k]: an array of 2^k records, for up to that many leaves
  const post = (count, done) => {
    const k = Math.ceil(Math.log2(Math.max(count, 1)));
    const leaves = outs[k] || (outs[k] = new Float64Array((1 << k) * 5));
    leaves.set(subtreeRecords(sivia, count));
    current.port.postMessage({ task: current.task, leaves, count, done });
  };
  return {
    chunk(count) { post(count, false); },
    serve(port) {
      let input = null;
      port.onmessage = event => {
        const m = event.data;
        if (m.close) {
          port.close();
          if (checkedFor === port) checkedFor = null;
          return;
        }
        if (m.input) {
          input = m.input;
          return;
        }
        try {
          if (checkedFor !== port) {
            const bytes = inputBytes(input);
            new Uint8Array(sivia.memory.buffer, sivia.sivia_explore_input(bytes.length), bytes.length).set(bytes);
            if (sivia.sivia_explore_check() !== 0) throw new Error(moduleText(sivia, sivia.sivia_explore_message()));
            checkedFor = port;
          }
          subtreeRecords(sivia, 1).set([3, ...m.root]);
          current = { port, task: m.task };
          post(sivia.sivia_subtrees_pave(), true);
        } catch (error) {
          checkedFor = null;
          const stop = sivia.sivia_stop_message();
          port.postMessage({ failed: stop ? moduleText(sivia, stop) : error.message || String(error) });
        }
      };
    },
  };
}
