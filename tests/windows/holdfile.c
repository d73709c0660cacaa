// SPDX-License-Identifier: MIT
// Holds a file open with no sharing, as a program that keeps a DLL or document to itself does,
// until its input ends:
//     holdfile.exe FILE
// Says "held" on its output once it holds the file; exits 1 when it cannot open it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot open it (error %lu)\n", GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    char buffer[64];
    while (fread(buffer, 1, sizeof(buffer), stdin) > 0) { }
    CloseHandle(file);
    return 0;
}
