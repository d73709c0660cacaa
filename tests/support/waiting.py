# SPDX-License-Identifier: MIT
"""The tests' one way to wait for something to come true: asked again and again, never slept
through for a fixed time."""

import time

# Between two questions: short against what the tests wait for, long enough to leave the
# machine to the programs being waited on.
POLL_SECONDS = 0.02


def wait_until(condition, timeout=15, message="the condition never held", transient=()):
    """Returns condition()'s first true value, asking until timeout seconds have gone by.

    An exception of one of the transient types counts as "not yet", until the time is up, when
    it is raised. On timeout an AssertionError names message (a text, or a callable that gives
    one) and the time waited."""
    deadline = time.monotonic() + timeout
    while True:
        timed_out = time.monotonic() > deadline
        try:
            value = condition()
        except transient:
            if timed_out:
                raise
        else:
            if value:
                return value
        if timed_out:
            text = message() if callable(message) else message
            raise AssertionError("%s (waited %g s)" % (text, timeout))
        time.sleep(POLL_SECONDS)
