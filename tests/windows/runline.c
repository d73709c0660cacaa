// SPDX-License-Identifier: MIT
// Runs a command line as a deployment tool runs a registered uninstall string: exactly as
// written, with nothing quoted again on the way (as Wine would quote a Linux argument list),
// and waits for it:
//     runline.exe < LINE      the command line in UTF-8 on its input
// Prints the exit code of what it ran, whole (a Linux exit status keeps only its low byte), and
// exits with it; prints nothing and exits 255 when that could not start.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdio.h>

int wmain(void)
{
    char utf8[4096];
    const size_t size = fread(utf8, 1, sizeof(utf8) - 1, stdin);
    wchar_t line[4096];
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, (int)size, line, 4095);
    if (length <= 0)
        return 255;
    line[length] = L'\0';
    STARTUPINFOW startup = {0};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "runline: could not start it (error %lu)\n", GetLastError());
        return 255;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    printf("%lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}
