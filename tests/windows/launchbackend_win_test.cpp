// SPDX-License-Identifier: MIT
// Checks the Windows backend of the document launcher against a real shell (Wine's, on the
// build machine). Qt-free, like the backend.
//
//   launchbackend_win_test.exe                  runs the checks; the exit status counts failures
//   launchbackend_win_test.exe --opened PATH    what the shell starts: marks PATH as opened, exits
//
// The program registers itself as the handler of a file type of its own, so that opening a
// document of that type starts a handler that exits at once and leaves a mark showing exactly
// which path it was given, its process id and the show state it was started in. Once it has
// exited, its process must be gone: a handle that the launcher left open would keep it in being.

#include "launch/launchbackend_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t documentExtension[] = L".cluewicktest";
const wchar_t documentClass[] = L"Cluewick.TestDocument";

std::string utf8FromWide(const std::wstring &wide)
{
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring markerFor(const std::wstring &document)
{
    return document + L".opened";
}

bool fileExists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What the handler leaves in its mark.
struct HandlerMark {
    DWORD processId = 0;
    DWORD showState = 0;
};

template<typename Value = DWORD>
bool writeFile(const std::wstring &path, Value value = {})
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool done = WriteFile(file, &value, sizeof(value), &written, nullptr) != FALSE && written == sizeof(value);
    CloseHandle(file);
    return done;
}

HandlerMark readMark(const std::wstring &path)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    HandlerMark mark;
    DWORD read = 0;
    if (!ReadFile(file, &mark, sizeof(mark), &read, nullptr) || read != sizeof(mark))
        mark = {};
    CloseHandle(file);
    return mark;
}

// The show state this process was started in, as the shell passed it on.
DWORD startedShowState()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

bool setDefaultValue(const std::wstring &key, const std::wstring &value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// Straight into the machine's classes: Wine does not merge the user's classes into them.
bool registerAsDocumentHandler(const std::wstring &program)
{
    return setDefaultValue(documentExtension, documentClass)
        && setDefaultValue(std::wstring(documentClass) + L"\\shell\\open\\command",
                           L"\"" + program + L"\" --opened \"%1\"");
}

// The handler runs in a process of its own, so both waits are loosely bounded.
bool waitUntil(const auto &condition)
{
    const ULONGLONG deadline = GetTickCount64() + 30'000;
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(50);
    }
    return true;
}

// The handler's mark for the document, with no process id when none came.
HandlerMark waitForHandler(const std::wstring &document)
{
    const std::wstring marker = markerFor(document);
    if (!waitUntil([&] { return fileExists(marker); }))
        return {};
    HandlerMark mark;
    waitUntil([&] { return (mark = readMark(marker)).processId != 0; }); // the handler may be writing
    DeleteFileW(marker.c_str());
    return mark;
}

// An exited process lives on as long as anyone holds a handle to it.
bool processReleased(DWORD processId)
{
    return waitUntil([processId] {
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (!process)
            return true;
        CloseHandle(process);
        return false;
    });
}

struct Case {
    const char *name;
    std::wstring target;
    std::wstring parameters;
    bool accepted;
    std::wstring opened; // the document the handler must receive, when accepted
    ShowState showState = ShowState::Minimised;
};

int failures = 0;

void check(bool condition, const std::string &what)
{
    std::printf("%s: %s\n", condition ? "PASS" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!condition)
        ++failures;
}

// As the program opens a target, but with the shell asked to show no dialog of its own, which
// nobody would answer here.
bool openWithDefaultHandlerSilently(const std::string &target, const std::string &parameters, ShowState showState)
{
    return launch::shellOpen(target, parameters, 0, showState, SEE_MASK_FLAG_NO_UI);
}

void runCase(const Case &test)
{
    const bool accepted =
        openWithDefaultHandlerSilently(utf8FromWide(test.target), utf8FromWide(test.parameters), test.showState);
    check(accepted == test.accepted, std::string(test.name) + (test.accepted ? ": accepted" : ": refused"));
    if (test.accepted && accepted) {
        const HandlerMark handler = waitForHandler(test.opened);
        check(handler.processId != 0, std::string(test.name) + ": the handler received " + utf8FromWide(test.opened));
        if (handler.processId != 0) {
            check(handler.showState == DWORD(test.showState),
                  std::string(test.name) + ": the handler was started in show state "
                      + std::to_string(int(test.showState)) + ", not " + std::to_string(handler.showState));
            check(processReleased(handler.processId),
                  std::string(test.name) + ": no handle to the handler is left open");
        }
    }
}

int runChecks(const std::wstring &program)
{
    wchar_t tempPath[MAX_PATH];
    GetTempPathW(MAX_PATH, tempPath);
    const std::wstring folder = std::wstring(tempPath) + L"cluewick-launch-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);

    const std::wstring plain = folder + L"\\puzzle" + documentExtension;
    // Letters that no single ANSI code page holds: only the wide call carries them all.
    const std::wstring unicode = folder + L"\\Gr\u00fc\u00dfe \u0394\u03b9 \u2603" + documentExtension;
    check(registerAsDocumentHandler(program), "the test handler is registered");
    check(writeFile(plain) && writeFile(unicode), "the test documents are created");

    const std::vector<Case> cases = {
        {"a document that does not exist", folder + L"\\missing" + documentExtension, {}, false, {}},
        {"a program that does not exist", folder + L"\\missing.exe", {}, false, {}},
        {"a document", plain, {}, true, plain},
        {"a document in a normal window", plain, {}, true, plain, ShowState::Normal},
        {"a document with a name beyond ANSI", unicode, {}, true, unicode},
        {"a program with parameters", program, L"--opened \"" + unicode + L"\"", true, unicode},
    };
    for (const Case &test : cases)
        runCase(test);

    DeleteFileW(plain.c_str());
    DeleteFileW(unicode.c_str());
    RemoveDirectoryW(folder.c_str());
    return failures;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc == 3 && std::wstring(argv[1]) == L"--opened")
        return writeFile(markerFor(argv[2]), HandlerMark{GetCurrentProcessId(), startedShowState()}) ? 0 : 1;

    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const int failed = runChecks(program);
    std::printf("%d failed\n", failed);
    return failed == 0 ? 0 : 1;
}
