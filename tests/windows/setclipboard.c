// SPDX-License-Identifier: MIT
// Puts a text on the Windows clipboard, as a viewer's copy would, for the tests under Wine to
// paste where xdotool cannot type:
//     setclipboard.exe HEX    the text's UTF-8 bytes in hexadecimal, since a Linux command line
//                             reaches a Windows program only in the characters of its locale
// When it returns, the clipboard holds the text: no X selection is owned or converted on the way.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <wchar.h>

static int hexDigit(wchar_t digit)
{
    if (digit >= L'0' && digit <= L'9')
        return digit - L'0';
    if (digit >= L'a' && digit <= L'f')
        return digit - L'a' + 10;
    if (digit >= L'A' && digit <= L'F')
        return digit - L'A' + 10;
    return -1;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2 || wcslen(argv[1]) % 2 != 0)
        return 2;
    const size_t size = wcslen(argv[1]) / 2;
    char *utf8 = HeapAlloc(GetProcessHeap(), 0, size + 1);
    if (!utf8)
        return 1;
    for (size_t i = 0; i < size; ++i) {
        const int high = hexDigit(argv[1][2 * i]);
        const int low = hexDigit(argv[1][2 * i + 1]);
        if (high < 0 || low < 0)
            return 2;
        utf8[i] = (char)(high * 16 + low);
    }
    const int length = size ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, (int)size, NULL, 0) : 0;
    if (size && length == 0)
        return 2;

    const HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, ((size_t)length + 1) * sizeof(wchar_t));
    wchar_t *wide = text ? GlobalLock(text) : NULL;
    if (!wide)
        return 1;
    MultiByteToWideChar(CP_UTF8, 0, utf8, (int)size, wide, length);
    wide[length] = L'\0';
    GlobalUnlock(text);

    // The clipboard takes data only from an owner window; a message-only one will do, and the
    // data stays on the clipboard after it is gone.
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    if (!owner || !OpenClipboard(owner))
        return 1;
    EmptyClipboard();
    const BOOL stored = SetClipboardData(CF_UNICODETEXT, text) != NULL;
    CloseClipboard();
    DestroyWindow(owner);
    return stored ? 0 : 1;
}
