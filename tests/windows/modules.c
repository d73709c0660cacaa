// SPDX-License-Identifier: MIT
// Lists the modules (the program and every DLL) loaded in a running process, found by its
// program file's name, one full path a line, as Windows' own process snapshot gives them:
//     modules.exe NAME.exe     exits 1 when no process of that name runs
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdio.h>
#include <tlhelp32.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W process = {.dwSize = sizeof(process)};
    DWORD id = 0;
    for (BOOL more = Process32FirstW(processes, &process); more && !id; more = Process32NextW(processes, &process)) {
        if (_wcsicmp(process.szExeFile, argv[1]) == 0)
            id = process.th32ProcessID;
    }
    CloseHandle(processes);
    if (!id)
        return 1;
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id);
    MODULEENTRY32W module = {.dwSize = sizeof(module)};
    for (BOOL more = Module32FirstW(modules, &module); more; more = Module32NextW(modules, &module))
        printf("%ls\n", module.szExePath);
    CloseHandle(modules);
    return 0;
}
