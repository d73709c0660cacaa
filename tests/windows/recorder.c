// SPDX-License-Identifier: MIT
// A stand-in browser for the tests under Wine: registered as a prefix's http and https handler,
// it appends one line to recorder.log beside itself for every start: the show state it was
// started with, a tab, and its raw command line, in UTF-8. Then it exits.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

int wmain(void)
{
    STARTUPINFOW startup = {0};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    const int showState = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;

    wchar_t log[MAX_PATH + 16];
    const DWORD length = GetModuleFileNameW(NULL, log, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    wchar_t *extension = wcsrchr(log, L'.');
    wcscpy(extension ? extension : log + length, L".log");

    const wchar_t *commandLine = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, NULL, 0, NULL, NULL);
    char *line = HeapAlloc(GetProcessHeap(), 0, (size_t)size + 32);
    if (!line)
        return 1;
    const int prefix = sprintf(line, "%d\t", showState);
    WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, line + prefix, size, NULL, NULL);
    const int total = prefix + size - 1;
    line[total] = '\n';

    // Several starts may append at once: the file is shared and each line written whole.
    const HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL done = WriteFile(file, line, (DWORD)total + 1, &written, NULL);
    CloseHandle(file);
    return done && written == (DWORD)total + 1 ? 0 : 1;
}
