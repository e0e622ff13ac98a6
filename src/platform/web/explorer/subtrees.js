// Paving on several workers, without shared memory: the painter (the worker that paints
// or writes the CSV) walks the tree above the subtrees in its own instance of the
// module and hands each subtree's root box to one of the page's pool of workers, which
// posts the subtree back, painted on a tile (or, for the CSV, its leaves); the painter
// paints the walk's leaves and lays the subtrees' tiles in the order of the walk, which
// is the order one thread gives. These functions run in the workers (worker.js puts
// them into the workers' script).
//
// On a port between the painter and a pool worker: { input, width, height } once (no
// width and height for the CSV), then { tasks, roots } for each batch of subtrees
// (roots: xlo, xhi, ylo, yhi of each), answered by { leaves, parts } one or more times
// (leaves: a Uint8Array of records, see paintTile, one a subtree, or for the CSV of
// leaves, see Encode in src/app/web_subtrees.cpp; parts: task, end, done for
// each of its chunks, a chunk being the bytes from the previous one's end to its own,
// its leaves following its subtree's root), or
// { failed }; { close } ends the port. Messages are few and large: each costs the
// browser memory until the receiving heap's collector runs, which in a worker that
// allocates little else comes late (a message for each subtree held hundreds of
// megabytes so). So a batch of subtrees goes in one message, their leaves come back in
// a few (an array of their size, handed over), and a leaf takes a few bytes, not its
// bounds' 32.

// The records of the module's exchange buffer: count of them, as a view (not a copy).
function subtreeRecords(sivia, count) {
  return new Float64Array(sivia.memory.buffer, sivia.sivia_subtrees_buffer(), count * 5);
}

// The painter's side, for the input last checked good in sivia: walks and paints, with
// sink.paint(count) taking the first count leaves of the exchange buffer and
// sink.chunk(root, bytes) a chunk of the subtree under root (the pool's workers get
// sink.frame, { width, height } or none, with the input), then calls done(), or
// failed(why). At most `ahead` subtrees are handed out beyond the one being
// painted (each pool worker holds an even share of them), so what waits to be painted stays
// bounded whatever the paving. With two pool workers the painter, which would otherwise
// mostly wait for their tiles, paves a share of the subtrees itself (sink.own(), for the
// subtree under the exchange buffer's first record): a run of `own` subtrees in every
// n + 1 runs, painted and counted in place when their turn comes, as the walk's leaves are.
// (With more workers, laying their tiles keeps the painter busy.)
function Subtrees(sivia, ports, input, sink, done, failed) {
  const n = ports.length, batch = 32, ahead = 2 * batch * n, chunk = 4096;
  const own = n === 2 ? 4 : 0;
  const pieces = [];       // in paint order: { leaves } from the walk, a subtree's { chunks, done }, or { root, own }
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
      const task = nextTask++, root = Array.from(records.subarray(i * 5 + 1, i * 5 + 5));
      if (own > 0 && Math.floor(task / own) % (n + 1) === n) {
        pieces.push({ root, own: true });
        continue;
      }
      const piece = { task, root, chunks: [], done: false };
      pieces.push(piece);
      waiting.push(piece);
    }
    endRun(count);
  }

  // A batch of subtrees at a time, to the worker holding fewest, while it holds at most
  // one batch and the whole batch fits in `ahead`: a message costs the browser some
  // memory until a heap's collector runs (and a pool worker's buffer, see post), so a
  // painter that lags is not sent a subtree at a time.
  // Batches start at one subtree and grow to `batch` as the paving goes on, and once the
  // walk is over what is left is shared evenly: a paving of a few hundred subtrees
  // keeps every worker busy to its end, a long one goes 32 subtrees to a message.
  function batchSize() {
    const size = Math.min(batch, 1 + Math.floor(handed / (2 * n)));
    return Math.max(1, walked ? Math.min(size, Math.ceil(waiting.length / n)) : size);
  }
  function handOut() {
    while (waiting.length > 0 && handed - painted < ahead) {
      let w = 0;
      for (let i = 1; i < n; ++i) if (held[i] < held[w]) w = i;
      const size = batchSize(), count = Math.min(size, waiting.length);
      if (held[w] > size || handed - painted + count > ahead) return;
      const batchTasks = [], roots = new Float64Array(4 * count);
      for (let i = 0; i < count; ++i) {
        const piece = waiting.shift();
        tasks.set(piece.task, piece);
        batchTasks.push(piece.task);
        roots.set(piece.root, 4 * i);
      }
      held[w] += count;
      handed += count;
      ports[w].postMessage({ tasks: batchTasks, roots });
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
      while (!walked && waiting.length < batch * n) walk();
      handOut();
      if (head === pieces.length) {
        if (!walked) continue;
        end();
        return done();
      }
      const piece = pieces[head];
      if (piece.leaves) {
        paint(piece.leaves);
      } else if (piece.own) {
        subtreeRecords(sivia, 1).set([3, ...piece.root]);
        sink.own();
      } else {
        for (const chunk of piece.chunks) {
          sink.chunk(piece.root, chunk.bytes);
          const from = chunk.from;
          if (--from.left === 0) from.port.postMessage({ spare: from.buffer }, [from.buffer]);
        }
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
      let start = 0, forHead = false, ended = false;
      const from = { port, buffer: m.leaves.buffer, left: m.parts.length / 3 };  // handed back once painted
      for (let i = 0; i < m.parts.length; i += 3) {
        const piece = tasks.get(m.parts[i]), end = m.parts[i + 1];
        piece.chunks.push({ bytes: m.leaves.subarray(start, end), from });
        start = end;
        if (m.parts[i + 2]) {
          piece.done = true;
          --held[w];
          ended = true;
        }
        if (pieces[head] === piece) forHead = true;
      }
      if (forHead) pump();
      else if (ended) handOut();
    });
    port.postMessage(Object.assign({ input }, sink.frame));
  });
  guarded(() => {
    if (!sivia.sivia_subtrees_walk_start()) throw new Error('no input to pave');
    sink.start();
    pump();
  });
}

// Hands the module the bytes of leaves of the subtree under root, for
// sivia_subtrees_csv_bytes; returns how many they are.
function subtreeBytes(sivia, root, leaves) {
  subtreeRecords(sivia, 1).set([3, ...root]);
  new Uint8Array(sivia.memory.buffer, sivia.sivia_subtrees_bytes(), leaves.length).set(leaves);
  return leaves.length;
}

// Lays a subtree's tile on the width x height pixels at address in sivia's memory, and
// counts its leaves. The record, at a multiple of 8 bytes (and as long), is eight int32:
// the tile's left column, top row, width and height, then the subtree's leaves inside,
// outside and undetermined, and a 0; those leaves' areas (doubles: the inside ones in
// paint order, then the outside, then the undetermined); and the tile's pixels as the
// canvas's, rows top to bottom, 0 where no leaf painted.
function paintTile(sivia, address, width, height, record) {
  const [x0, y0, w, h, inside, outside, undetermined] = new Int32Array(record.buffer, record.byteOffset, 8);
  const n = inside + outside + undetermined;
  const tile = new Uint32Array(record.buffer, record.byteOffset + 32 + 8 * n, w * h);
  const client = new Uint32Array(sivia.memory.buffer, address, width * height);
  for (let y = 0, from = 0; y < h; ++y) {
    for (let to = (y0 + y) * width + x0, end = from + w; from < end; ++from, ++to) {
      const pixel = tile[from];
      if (pixel !== 0) client[to] = pixel;
    }
  }
  const areas = sivia.sivia_subtrees_areas(n);  // (which may grow the memory)
  new Float64Array(sivia.memory.buffer, areas, n).set(new Float64Array(record.buffer, record.byteOffset + 32, n));
  sivia.sivia_subtrees_count(inside, outside, undetermined);
}

// A NUL-ended string of the module's memory.
function moduleText(sivia, address) {
  const bytes = new Uint8Array(sivia.memory.buffer, address);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// A pool worker's side of a port: paves the subtrees the painter hands it, in its
// instance sivia (whose sivia.leaves import calls the returned object's chunk), and
// paints each on a tile, or for the CSV encodes its leaves.
function SubtreeServer(sivia) {
  let checkedFor = null;  // the port whose input sivia holds
  let port = null, task = 0;  // the subtree being paved, for that port
  let pending = new Uint8Array(1 << 18), size = 0;  // bytes not posted yet
  let parts = [];  // theirs: task, end, done for each
  // A few buffers posted, painted and handed back, for the next posts: the painter's
  // heap need not collect them, nor this one allocate more. (Keeping every one handed
  // back held more memory, not less: a cap of 1 to 16 measured alike.)
  const spares = [];
  function room(count) {
    while (size + count > pending.length) {
      const more = new Uint8Array(pending.length * 2);
      more.set(pending.subarray(0, size));
      pending = more;
    }
  }
  function take(count, done) {
    room(count);
    pending.set(new Uint8Array(sivia.memory.buffer, sivia.sivia_subtrees_bytes(), count), size);
    size += count;
    parts.push(task, size, done);
  }
  // The subtree under the exchange buffer's root, painted on its tile of a width x
  // height client area, as a record (see paintTile).
  function takeTile(width, height) {
    sivia.sivia_subtrees_tile_of();
    const records = subtreeRecords(sivia, 2);
    const pixels = sivia.sivia_tile(width, height, records[5], records[6], records[7], records[8]);
    const count = sivia.sivia_subtrees_tile(pixels);  // (which may grow the memory)
    room(count);
    pending.set(new Uint8Array(sivia.memory.buffer, sivia.sivia_subtrees_tile_record(), count), size);
    size += count;
    parts.push(task, size, true);
  }
  function post() {
    if (parts.length === 0) return;
    port.postMessage({ leaves: new Uint8Array(pending.buffer, 0, size), parts }, [pending.buffer]);
    pending = new Uint8Array(spares.pop() || new ArrayBuffer(1 << 18));
    size = 0;
    parts = [];
  }
  return {
    chunk(count) {
      take(count, false);
      if (size >= 1 << 17) post();
    },
    serve(own) {
      let input = null, tiles = false;
      own.onmessage = event => {
        const m = event.data;
        if (m.spare) {
          if (spares.length < 4) spares.push(m.spare);
          return;
        }
        if (m.close) {
          own.close();
          if (checkedFor === own) checkedFor = null;
          return;
        }
        if (m.input) {
          input = m;
          return;
        }
        try {
          if (checkedFor !== own) {
            const bytes = inputBytes(input.input);
            new Uint8Array(sivia.memory.buffer, sivia.sivia_explore_input(bytes.length), bytes.length).set(bytes);
            if (sivia.sivia_explore_check() !== 0) throw new Error(moduleText(sivia, sivia.sivia_explore_message()));
            tiles = input.width !== undefined;
            if (tiles && sivia.sivia_subtrees_frame(input.width, input.height) !== 1) throw new Error('no client area to paint on');
            checkedFor = own;
          }
          port = own;
          m.tasks.forEach((t, i) => {
            task = t;
            const root = subtreeRecords(sivia, 1);
            root[0] = 3;
            root.set(m.roots.subarray(4 * i, 4 * i + 4), 1);
            if (tiles) takeTile(input.width, input.height);
            else take(sivia.sivia_subtrees_pave(), true);
            if (size >= 1 << 17) post();
          });
          post();
        } catch (error) {
          checkedFor = null;
          size = 0;
          parts = [];
          const stop = sivia.sivia_stop_message();
          own.postMessage({ failed: stop ? moduleText(sivia, stop) : error.message || String(error) });
        }
      };
    },
  };
}
