// SPDX-License-Identifier: MIT
// Preloaded into the window manager by the X fixture's own test: holds it for
// CLUEWICK_WM_HOLD_SECONDS just after it has announced itself (set _NET_SUPPORTING_WM_CHECK on
// the root window), as a window manager starting on a slow or new machine is held there. A
// window mapped in that time must still be managed. The hold is noted in the file
// CLUEWICK_WM_HOLD_RECORD, so that a test can tell that it took place.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void hold(void)
{
    const char *seconds = getenv("CLUEWICK_WM_HOLD_SECONDS");
    const char *record = getenv("CLUEWICK_WM_HOLD_RECORD");
    if (!seconds || !record)
        return;
    const double duration = atof(seconds);
    const struct timespec pause = {(time_t)duration, (long)((duration - (time_t)duration) * 1e9)};
    nanosleep(&pause, NULL);
    FILE *file = fopen(record, "w");
    if (file) {
        fprintf(file, "held %s s\n", seconds);
        fclose(file);
    }
}

int XChangeProperty(Display *display, Window window, Atom property, Atom type, int format, int mode,
                    const unsigned char *data, int elements)
{
    static int (*real)(Display *, Window, Atom, Atom, int, int, const unsigned char *, int);
    static Atom announcement = None;
    static int held = 0;
    if (!real)
        *(void **)&real = dlsym(RTLD_NEXT, "XChangeProperty");
    if (announcement == None)
        announcement = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const int result = real(display, window, property, type, format, mode, data, elements);
    if (!held && property == announcement && window == DefaultRootWindow(display)) {
        held = 1;
        XFlush(display); // the announcement reaches the server before the hold
        hold();
    }
    return result;
}
