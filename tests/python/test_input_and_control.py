"""korvel.analyse's refusals, in the words the program says them in, and its
control: the GIL released while the engine runs, Ctrl-C (SIGINT) stopping it
with KeyboardInterrupt, the messages as asked for."""
import os
import shutil
import signal
import threading
import time
import unittest

import numpy as np

import korvel
from run_dirs import CASES, analyse_keywords, curves, read_datkorve, run_program, text

ONE = CASES["one-species"]
P = read_datkorve(os.path.join(ONE, "datkorve"))
T, G, SD = (a[0] for a in curves(ONE, P))
KW = analyse_keywords(P)


def with_(**change):
    kw = dict(KW)
    kw.update(change)
    return kw


def datkorve_with(field_line, value):
    """The example's parameter file with one line (0-based) replaced."""
    lines = text(os.path.join(ONE, "datkorve")).split("\n")
    lines[field_line] = value
    return "\n".join(lines)


class Refusals(unittest.TestCase):
    def refused(self, *args, **kw):
        with self.assertRaises(ValueError) as c:
            korvel.analyse(*args, **kw)
        return str(c.exception)

    def test_lengths_that_differ(self):
        self.assertEqual(self.refused(T, G[:-1], SD, **KW),
                         "set 1: expected as many G and SD values as lags, found 168 lags, 167 G, 168 SD")
        self.assertEqual(self.refused([T, T], [G, G], [SD, SD[:10]], **with_(fitstart=[1, 1])),
                         "set 2: expected as many G and SD values as lags, found 168 lags, 168 G, 10 SD")
        self.assertIn("as many G and SD sets as lag sets", self.refused([T, T], [G], None, **KW))

    def test_the_programs_words(self):
        """Each refusal is the end of the program's message for the same fault."""
        cases = [
            # (analyse's change, the line of datkorve or the data file changed, its new text)
            ("taumin", with_(taumin=-1.0), ("datkorve", 4, "0.4954 -1 1e+08")),
            ("ma", with_(ma=1), ("datkorve", 0, "1 1 168 500 10")),
            ("amptot", with_(amptot=0.0), ("datkorve", 4, "0 1000 1e+08")),
        ]
        for name, kw, (_, line, value) in cases:
            with self.subTest(name):
                msg = self.refused(T, G, SD, **kw)
                work, status, err = run_program(ONE, datkorve=datkorve_with(line, value))
                shutil.rmtree(work)
                self.assertEqual(status, 2, err)
                prog = err.strip().split("\n")[-1].split("korvel: ", 1)[-1]
                # The program names the file and line before the field; a value set in
                # code is shown as it is, the file's as written.
                self.assertEqual(prog.split(": ", 1)[0].split(", ")[-1], msg.split(": ", 1)[0])
                if name != "amptot":
                    self.assertTrue(prog.endswith(msg), (prog, msg))

    def test_values_that_are_not_finite(self):
        data = text(os.path.join(ONE, P["datafile"])).split("\n")
        for column, name in ((0, "lag time"), (1, "G")):
            with self.subTest(name):
                arrays = [T.copy(), G.copy(), SD]
                arrays[column][2] = np.nan
                msg = self.refused(*arrays, **KW)
                self.assertEqual(msg, "set 1, point 3: expected the %s (a finite number), found 'nan'" % name)
                fields = data[2].split()
                fields[column] = "nan"
                changed = "\n".join(data[:2] + [" ".join(fields)] + data[3:])
                work, status, err = run_program(ONE, data=(P["datafile"], changed))
                shutil.rmtree(work)
                self.assertEqual(status, 2)
                self.assertIn(msg, err)

    def test_plain_lists_are_one_curve(self):
        a = korvel.analyse(list(T), list(G), list(SD), **with_(itmax=5, ncycle=1))
        b = korvel.analyse(T, G, SD, **with_(itmax=5, ncycle=1))
        self.assertEqual(list(a.amp), list(b.amp))
        self.assertEqual(list(np.unique(a.set)), [1])

    def test_too_many_grid_points_and_a_bad_reduction(self):
        self.assertEqual(self.refused(T, G, SD, **with_(ma=154)), "154: Too many parameters...")
        self.assertEqual(self.refused(T, G, SD, **with_(drf=5)), "ERROR. DRF=5  Data reduction factor is 1,2,3 or 4.")

    def test_arguments_of_the_module(self):
        self.assertIn("spacing", self.refused(T, G, SD, **with_(spacing="cubic")))
        self.assertIn("messages", self.refused(T, G, SD, **with_(messages="loud")))
        self.assertIn("one-dimensional", self.refused(np.ones((3, 2)), np.ones((3, 2)), None, taumin=1, taumax=10))


class Control(unittest.TestCase):
    def long_run(self):
        return with_(itmax=30000, ncycle=30000, chi_up=0.0)

    def test_ctrl_c_stops_the_analysis(self):
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        start = time.monotonic()
        with self.assertRaises(KeyboardInterrupt):
            korvel.analyse(T, G, SD, **self.long_run())
        self.assertLess(time.monotonic() - start, 30)
        timer.join()
        # The module is usable again afterwards.
        r = korvel.analyse(T, G, SD, **with_(itmax=5, ncycle=1))
        self.assertEqual(r.best_cycle, 1)

    def test_the_gil_is_released(self):
        done = threading.Event()
        ticks = [0]

        def count():
            while not done.is_set():
                ticks[0] += 1
                time.sleep(0.001)

        t = threading.Thread(target=count)
        t.start()
        time.sleep(0.01)
        before = ticks[0]
        korvel.analyse(T, G, SD, **with_(ncycle=20))  # about 0.3 s, most of it the classic solution
        during = ticks[0] - before
        done.set()
        t.join()
        # The counter, a tick a millisecond, ran beside the engine; with the GIL
        # held it would have waited for the whole call.
        self.assertGreater(during, 20)

    def test_messages(self):
        got = []
        korvel.analyse(T, G, SD, **with_(itmax=5, ncycle=2, messages=got.append))
        joined = "".join(got)
        self.assertIn("i=1 tau[i]= 1000 tau[i-1]=0\n", joined)
        self.assertIn("\nCycle No.:2 init=", joined)

        def fails(_):
            raise RuntimeError("from the callback")

        with self.assertRaisesRegex(RuntimeError, "from the callback"):
            korvel.analyse(T, G, SD, **with_(itmax=5, ncycle=2, messages=fails))


class Threads(unittest.TestCase):
    def test_threads_change_neither_the_numbers_nor_the_messages(self):
        runs = []
        for n in (1, 4, 0):
            said = []
            r = korvel.analyse(T, G, SD, **with_(ncycle=4, threads=n, messages=said.append))
            runs.append((n, r, "".join(said)))
        _, one, one_said = runs[0]
        for n, r, said in runs[1:]:
            self.assertEqual(said, one_said, n)
            self.assertEqual(r.best_cycle, one.best_cycle, n)
            self.assertEqual(r.amp.tobytes(), one.amp.tobytes(), n)
            self.assertEqual(r.model.tobytes(), one.model.tobytes(), n)
            self.assertEqual(r.errors["sd"].tobytes(), one.errors["sd"].tobytes(), n)
            self.assertEqual(r.classic["amp"].tobytes(), one.classic["amp"].tobytes(), n)
            self.assertEqual(r.species["count"], one.species["count"], n)
            self.assertEqual(r.species["probability"], one.species["probability"], n)

if __name__ == "__main__":
    unittest.main()
