# SPDX-License-Identifier: MIT
"""What the Python tests and benchmarks share, imported as the package "support" with tests/ on
PYTHONPATH (CTest and the scripts set it).

    waiting         the tests' one wait for a condition, asked again until it holds or time runs out
    processes       beyond psutil: a process's creation and CPU time, finer than psutil's; process
                    trees; and the stop of what a test started
    session         what the X and the Wayland sessions share: their promises, buses and command line
    xsession        a private X server with openbox, and the session and accessibility buses
    waylandsession  a private headless sway, its tree read through its IPC, and the same buses
    wlinput         one virtual keyboard and pointer on a Wayland compositor, in its wire protocol
    window          the program's window: its title, its size, and where each box is
    settings        the program's settings file, written and read as a viewer's editor would
    displays        one face for X11 and Wayland: windows, focus, size, clicks, keys, pictures, selections
    program         the program on a display: started, its window found, clicked and typed into
    screenshot      finding a window by its title, and pictures of it
    desktop         an isolated desktop whose http handler the test chooses
    recorder        the stand-in browser that records each start; chromium_handler, a real one
    loopback        a recording web server on 127.0.0.1
    viewer          the program as a screen reader reads it (AT-SPI), for end-to-end scenarios
    wine            a private Wine prefix, made for a run and removed after it
"""
