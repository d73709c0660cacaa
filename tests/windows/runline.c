// SPDX-License-Identifier: MIT
// Runs a command line as a deployment tool runs a registered uninstall string: exactly as
// written, with nothing quoted again on the way (as Wine would quote a Linux argument list),
// and waits for it:
//     runline.exe < LINE      the command line in UTF-8 on its input
// Prints the exit code of what it ran, whole (a Linux exit status keeps only its low byte), and
// exits with it; prints nothing and exits 255 when that could not start.
//
// Wine fails a start with ERROR_INTERNAL_ERROR when the new process ended before its first
// instruction: its Linux process closed its connection to the Wine server before telling it
// that it had started (the server then ends the process with code 0, and NtCreateUserProcess
// turns "not started, no code" into STATUS_INTERNAL_ERROR). Nothing of the program ran, so the
// start is made again, as a deployment tool retries a start that failed, a few times, each
// said on the error output.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

enum { START_TRIES = 3 };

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
    for (int tries = 1;; ++tries) {
        // CreateProcessW may write into the command line: each start gets it as read.
        wchar_t command[4096];
        wcscpy(command, line);
        if (CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || tries == START_TRIES) {
            fprintf(stderr, "runline: could not start it (error %lu)\n", error);
            return 255;
        }
        fprintf(stderr, "runline: its start ended before it began (error %lu), start %d of %d\n", error, tries,
                START_TRIES);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    printf("%lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}
