"""The guide's closed-loop example: its words replayed through simhost run, and its text."""

import re
import sys

import numpy as np

from conftest import SOURCE

sys.path.insert(0, str(SOURCE / "python" / "examples"))
import closed_loop  # noqa: E402


def test_recorded_steps_give_the_same_words_in_simhost(words_of_simhost):
    words, iq, speed = closed_loop.simulate()
    assert len(words["d"]) == 20_000
    # The loop did what it is for: iq follows its reference, the rotor turns many times.
    assert abs(iq[-1] - 2.0) < 0.05 and speed[-1] > 10
    assert len(np.unique(words["theta"])) > 10_000
    alpha, beta = words_of_simhost(words["d"], words["q"], words["theta"], closed_loop.FL)
    np.testing.assert_array_equal(words["alpha"], alpha)
    np.testing.assert_array_equal(words["beta"], beta)


def test_the_guide_shows_the_example_as_it_is():
    guide = (SOURCE / "docs" / "python.md").read_text()
    shown = re.search(r"<!-- example: python/examples/closed_loop.py -->\n```python\n(.*?)```",
                      guide, re.S)
    assert shown, "docs/python.md lacks the marked block of the closed-loop example"
    assert shown.group(1) == (SOURCE / "python" / "examples" / "closed_loop.py").read_text()
