#!/usr/bin/env python3
"""sivia-render's --threads and --method: the same bytes on any number of threads, the
defaults unchanged, bad values refused, and a clean stop in the middle of a paving on
many threads."""
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

RENDER = os.environ.get("SIVIA_RENDER", "sivia-render")
DECAY = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "docs", "decay.csv")


def run(*args, cwd=None):
    return subprocess.run([RENDER, *args], capture_output=True, text=True, cwd=cwd, timeout=300)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SameBytes(unittest.TestCase):
    CASES = {
        "ring_png": ["--size", "640x480"],
        "ring_finer_svg": ["--size", "320x240", "--eps", "0.002", "--output", "p.svg"],
        "separator_png": ["--size", "640x480", "--method", "separator", "--eps", "0.002",
                          "--set", "y <= sin(3*x) or x^2 + y^2 <= 1"],
        "separator_svg": ["--size", "320x240", "--method", "separator", "--eps", "0.003",
                          "--set", "sqrt(x) + log(y + 2) >= 1", "--output", "p.svg"],
        # A box 1e-7 wide on the ring's outer edge at (sqrt(2), 0), paved to 1e-11.
        "deep": ["--size", "64x64", "--eps", "1e-11", "--box", "1.4142135,1.4142136,-5e-8,5e-8"],
        "deep_separator": ["--size", "64x64", "--eps", "1e-11", "--box", "1.4142135,1.4142136,-5e-8,5e-8",
                           "--method", "separator"],
        # A table's rows, two of them outliers, each method.
        "data": ["--size", "320x240", "--vars", "a,b", "--data", DECAY, "--set", "lo <= a*exp(-b*t) <= hi",
                 "--outliers", "2", "--box", "1.5,2.5,0.2,0.5", "--eps", "0.0005"],
        "data_separator": ["--size", "320x240", "--vars", "a,b", "--data", DECAY, "--set", "lo <= a*exp(-b*t) <= hi",
                           "--outliers", "2", "--box", "0,4,0,1", "--eps", "0.0005", "--method", "separator"],
    }

    def test_png_svg_and_csv_alike_on_1_2_and_8_threads(self):
        for name, args in self.CASES.items():
            with self.subTest(name):
                picture = "p.svg" if "p.svg" in args else "p.png"
                files = {}
                for threads in ("1", "2", "8"):
                    d = tempfile.mkdtemp()
                    try:
                        extra = [] if "--output" in args else ["--output", "p.png"]
                        r = run(*args, *extra, "--leaves", "l.csv", "--threads", threads, cwd=d)
                        self.assertEqual(r.returncode, 0, r.stderr)
                        files[threads] = (read(os.path.join(d, picture)), read(os.path.join(d, "l.csv")))
                    finally:
                        shutil.rmtree(d)
                self.assertGreater(files["1"][1].count(b"\n"), 500, "too few leaves to show anything")
                for threads in ("2", "8"):
                    self.assertTrue(files[threads][0] == files["1"][0], f"{picture} differs on {threads} threads")
                    self.assertTrue(files[threads][1] == files["1"][1], f"l.csv differs on {threads} threads")


class Defaults(unittest.TestCase):
    def test_default_is_bisection_and_the_seed_paving(self):
        outputs = []
        for args in ([], ["--method", "bisection"], ["--method", "bisection", "--threads", "1"],
                     ["--threads", "8"]):
            d = tempfile.mkdtemp()
            try:
                r = run("--size", "640x480", "--output", "p.png", "--leaves", "l.csv", *args, cwd=d)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(": 16346 leaves, 3124 inside, 3326 outside, 9896 undetermined,", r.stdout)
                outputs.append((read(os.path.join(d, "p.png")), read(os.path.join(d, "l.csv"))))
            finally:
                shutil.rmtree(d)
        self.assertTrue(all(o == outputs[0] for o in outputs[1:]), "a bisection paving differs")

    def test_separator_leaves_fewer_undetermined(self):
        counts = {}
        for method in ("bisection", "separator"):
            r = run("--size", "64x64", "--output", "/dev/null", "--method", method)
            self.assertEqual(r.returncode, 0, r.stderr)
            counts[method] = int(re.search(r"(\d+) undetermined", r.stdout + r.stderr).group(1))
        self.assertLess(counts["separator"], counts["bisection"] / 2)


class BadValues(unittest.TestCase):
    def test_exit_2_and_nothing_written(self):
        for args, message in [
            (["--method", "hc4"], r"bad method 'hc4': expected bisection or separator"),
            (["--method="], r"bad method '': expected bisection or separator"),
            (["--threads", "0"], r"bad thread count '0'"),
            (["--threads", "1025"], r"bad thread count '1025'"),
            (["--threads", "-1"], r"bad thread count '-1'"),
            (["--threads", "2x"], r"bad thread count '2x'"),
            (["--threads"], r"option '--threads' needs a value"),
        ]:
            with self.subTest(args):
                d = tempfile.mkdtemp()
                try:
                    r = run("--output", "p.png", *args, cwd=d)
                    self.assertEqual(r.returncode, 2)
                    self.assertRegex(r.stderr, "^sivia-render: " + message)
                    self.assertEqual(os.listdir(d), [])
                finally:
                    shutil.rmtree(d)


class Interrupted(unittest.TestCase):
    def test_ctrl_c_while_many_threads_pave_leaves_the_old_files(self):
        d = tempfile.mkdtemp()
        try:
            for name in ("p.png", "l.csv"):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(b"old")
            p = subprocess.Popen([RENDER, "--size", "256x256", "--output", "p.png", "--leaves", "l.csv",
                                  "--method", "separator", "--eps", "1e-6", "--threads", "8"],
                                 cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # Interrupt once the leaves are being written and more than one worker paves. The
            # workers start one at a time, as the writer waits for leaves: on a loaded machine
            # the second may come late.
            deadline = time.monotonic() + 60
            threads = 0
            writing = False
            while p.poll() is None and time.monotonic() < deadline and not (writing and threads > 2):
                try:
                    threads = max(threads, len(os.listdir(f"/proc/{p.pid}/task")))
                    fds = [os.path.join(f"/proc/{p.pid}/fd", n) for n in os.listdir(f"/proc/{p.pid}/fd")]
                    writing = writing or any(os.readlink(f).startswith(d + "/") and os.stat(f).st_size > 100_000
                                             for f in fds)
                except OSError:
                    pass
                time.sleep(0.005)
            p.send_signal(signal.SIGINT)
            p.communicate(timeout=60)
            self.assertGreater(threads, 2, "the paving was not on several threads")
            self.assertEqual(p.returncode, 128 + signal.SIGINT)
            self.assertEqual(sorted(os.listdir(d)), ["l.csv", "p.png"])
            for name in ("p.png", "l.csv"):
                self.assertEqual(read(os.path.join(d, name)), b"old", name)
        finally:
            shutil.rmtree(d)


def tasks_of(uid):
    """The threads the user runs, which its process limit (RLIMIT_NPROC) counts."""
    n = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/status") as f:
                real = next(int(line.split()[1]) for line in f if line.startswith("Uid:"))
            if real == uid:
                n += len(os.listdir(f"/proc/{pid}/task"))
        except (OSError, StopIteration):
            pass
    return n


class FewThreads(unittest.TestCase):
    """A process limit lets fewer threads start than --threads asks for: the ones that start
    pave it all, the same bytes; when none can, a message and status 1, and no file changed."""
    ARGS = ["--size", "64x64", "--eps", "2e-4", "--threads", "8", "--output", "p.png", "--leaves", "l.csv"]

    def run_limited(self, d, spare):
        # The limit binds only a user other than root: as root, run as nobody.
        uid = os.getuid() if os.getuid() != 0 else 65534

        def limit():
            if os.getuid() == 0:
                os.setgid(65534)
                os.setuid(65534)
            n = tasks_of(uid) + spare  # this process (its main thread) counted, then `spare` more
            resource.setrlimit(resource.RLIMIT_NPROC, (n, n))

        # LeakSanitizer's check at exit needs a thread of its own, which the limit refuses.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        try:
            return subprocess.run([RENDER, *self.ARGS], cwd=d, capture_output=True, text=True, timeout=300,
                                  preexec_fn=limit, env=env)
        except (OSError, subprocess.SubprocessError) as e:
            self.skipTest(f"cannot run sivia-render under a process limit here: {e}")

    def test_fewer_threads_same_bytes_none_an_error(self):
        d = tempfile.mkdtemp()
        try:
            os.chmod(d, 0o777)
            self.assertEqual(run(*self.ARGS, cwd=d).returncode, 0)
            full = read(os.path.join(d, "p.png")), read(os.path.join(d, "l.csv"))
            for name in ("p.png", "l.csv"):
                os.remove(os.path.join(d, name))
            r = self.run_limited(d, spare=2)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual((read(os.path.join(d, "p.png")), read(os.path.join(d, "l.csv"))), full)
            for name in ("p.png", "l.csv"):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(b"old")
            r = self.run_limited(d, spare=0)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("cannot start a paving thread", r.stderr)
            self.assertEqual(sorted(os.listdir(d)), ["l.csv", "p.png"])
            for name in ("p.png", "l.csv"):
                self.assertEqual(read(os.path.join(d, name)), b"old", name)
        finally:
            shutil.rmtree(d)


if __name__ == "__main__":
    unittest.main()
