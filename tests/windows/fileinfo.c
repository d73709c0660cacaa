// SPDX-License-Identifier: MIT
// Tells the tests under Wine what Explorer reads of a program file, through the same calls:
//     fileinfo.exe PATH    prints "Name=value" lines: the version resource's strings (in the first
//                          language and code page its translation table names), FixedVersion=a.b.c.d, Icons=N, the
//                          icons it holds, and Manifest=..., the application manifest that Windows reads when it starts
//                          the program, on one line
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <stdio.h>

static void printUtf8(const wchar_t *text)
{
    char line[1024];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, line, sizeof line, NULL, NULL) > 0)
        fputs(line, stdout);
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    void *info = size ? HeapAlloc(GetProcessHeap(), 0, size) : NULL;
    if (!info || !GetFileVersionInfoW(argv[1], 0, size, info))
        return 1;

    static const wchar_t *const names[] = {L"CompanyName",    L"FileDescription", L"FileVersion",
                                           L"LegalCopyright", L"ProductName",     L"ProductVersion"};
    struct {
        WORD language, codePage;
    } *translation = NULL;
    UINT translations = 0;
    if (!VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void **)&translation, &translations)
        || translations < sizeof *translation)
        return 1;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        wchar_t path[64];
        swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, names[i]);
        wchar_t *value = NULL;
        UINT length = 0;
        if (VerQueryValueW(info, path, (void **)&value, &length) && value) {
            printUtf8(names[i]);
            putchar('=');
            printUtf8(value);
            putchar('\n');
        }
    }
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    if (VerQueryValueW(info, L"\\", (void **)&fixed, &length) && fixed)
        printf("FixedVersion=%lu.%lu.%lu.%lu\n", (unsigned long)HIWORD(fixed->dwFileVersionMS),
               (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
               (unsigned long)LOWORD(fixed->dwFileVersionLS));
    printf("Icons=%u\n", ExtractIconExW(argv[1], -1, NULL, NULL, 0));

    HMODULE module = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : NULL;
    if (found) {
        const char *text = LockResource(LoadResource(module, found));
        fputs("Manifest=", stdout);
        for (DWORD i = 0; i < SizeofResource(module, found); ++i)
            putchar(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
        putchar('\n');
    }
    return 0;
}
