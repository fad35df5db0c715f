#!/usr/bin/env python3
"""Writes three_sets/THREE.DAT: three curves of one two-species sample
(amplitudes 0.25 and 0.15 at 2e4 and 5e5 ns, structure parameter 5) on one
lag axis, each with its own noise level; fixed seed, so the file is the
same on every run. Run from this folder."""
import numpy as np

rng = np.random.RandomState(15)
t = np.logspace(2, 8, 60)
kstr = 0.2
g = sum(a / (1 + t / tau) / np.sqrt(1 + kstr ** 2 * t / tau) for a, tau in ((0.25, 2e4), (0.15, 5e5)))
with open("three_sets/THREE.DAT", "w") as f:
    for sd in (2e-3, 3e-3, 4e-3):
        for ti, gi in zip(t, g + rng.normal(0, sd, t.size)):
            f.write(f"{ti:.6e} {gi:.6e} {sd:.3e}\n")
