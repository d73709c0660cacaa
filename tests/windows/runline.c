// SPDX-License-Identifier: MIT
// Runs a command line as a deployment tool runs a registered uninstall string: exactly as
// written, with nothing quoted again on the way (as Wine would quote a Linux argument list),
// and waits for it:
//     runline.exe < LINE      the command line in UTF-8 on its input
// Prints the exit code of what it ran, whole (a Linux exit status keeps only its low byte), and
// exits with it; prints nothing and exits 255 when that could not start.
//
// Wine fails a start when the machine cannot make the new process at that moment (its limit of
// tasks reached, say): with ERROR_NOT_ENOUGH_MEMORY when its first fork fails, and with
// ERROR_INTERNAL_ERROR, saying nothing else, when the second fork or the exec of Wine's loader
// fails (or the new process is killed) before it has told Wine's server that it started.
// Nothing of the program ran, so the start is made again after a pause, as a deployment tool
// retries a start that failed, a few times, each said on the error output.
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
        if ((error != ERROR_INTERNAL_ERROR && error != ERROR_NOT_ENOUGH_MEMORY) || tries == START_TRIES) {
            fprintf(stderr, "runline: could not start it (error %lu)\n", error);
            return 255;
        }
        fprintf(stderr, "runline: the machine could not start it (error %lu), start %d of %d; trying again\n", error,
                tries, START_TRIES);
        fflush(stderr);
        // Other processes end meanwhile, and with them what the machine lacked.
        Sleep(1000 * tries);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    printf("%lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}
