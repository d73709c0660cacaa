// SPDX-License-Identifier: MIT
// Tells the tests under Wine what Windows knows of a top-level window, found by its title:
//     windowprobe.exe TITLE    prints "style=0x... client=WxH", or exits 1 when there is none
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    const HWND window = FindWindowW(NULL, argv[1]);
    if (!window)
        return 1;
    RECT client = {0};
    if (!GetClientRect(window, &client))
        return 1;
    printf("style=0x%08lx client=%ldx%ld\n", (unsigned long)GetWindowLongPtrW(window, GWL_STYLE),
           client.right - client.left, client.bottom - client.top);
    return 0;
}
