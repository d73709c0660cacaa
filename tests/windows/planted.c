// SPDX-License-Identifier: MIT
// A DLL planted where the program must never look (a plugin folder above its own): when any
// program loads it, it appends its own path to C:\tools\planted.log. It does nothing else.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    HANDLE log = CreateFileW(L"C:\\tools\\planted.log", FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
    if (log != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(log, path, length * sizeof(wchar_t), &written, NULL);
        WriteFile(log, L"\n", sizeof(wchar_t), &written, NULL);
        CloseHandle(log);
    }
    return TRUE;
}
