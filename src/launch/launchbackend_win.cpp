// SPDX-License-Identifier: MIT
#include "launchbackend.h"
#include "launchbackend_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace launch {
namespace {

std::wstring wideFromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

} // namespace

bool shellOpen(const std::string &target, const std::string &parameters, NativeWindow owner, ShowState showState,
               unsigned long extraMask)
{
    // The wide form of the call, so every character reaches the shell, not only those of the
    // ANSI code page.
    const std::wstring file = wideFromUtf8(target);
    const std::wstring arguments = wideFromUtf8(parameters);

    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    // The shell hands back the started process, if any, which is closed below.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | extraMask;
    request.hwnd = reinterpret_cast<HWND>(owner);
    request.lpVerb = L"open";
    request.lpFile = file.c_str();
    request.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    request.nShow = int(showState);

    const bool accepted = ShellExecuteExW(&request) != FALSE;
    if (request.hProcess)
        CloseHandle(request.hProcess);
    return accepted;
}

bool openWithDefaultHandler(const std::string &target, const std::string &parameters, NativeWindow owner,
                            ShowState showState)
{
    // No other flag: the shell may show its own error dialogs, owned by the owner window.
    return shellOpen(target, parameters, owner, showState, 0);
}

} // namespace launch
