// SPDX-License-Identifier: MIT
// The desktop's side of ShellExe for the tests: linked in place of the platform's backend.
#include "testsupport.h"

#include "launch/launchbackend.h"

namespace {

RecordingLauncher *recorder = nullptr;

} // namespace

RecordingLauncher::RecordingLauncher()
{
    if (recorder)
        qFatal("two recording launchers at once");
    recorder = this;
}

RecordingLauncher::~RecordingLauncher()
{
    recorder = nullptr;
}

void RecordingLauncher::reset()
{
    accept = true;
    launches.clear();
    onLaunch = {};
}

namespace launch {

bool openWithDefaultHandler(const std::string &target, const std::string &parameters, NativeWindow owner,
                            ShowState showState)
{
    if (!recorder)
        qFatal("a launch of %s with no recording launcher in place", target.c_str());
    recorder->launches.append(
        {QString::fromStdString(target), QString::fromStdString(parameters), owner, int(showState)});
    if (recorder->onLaunch)
        recorder->onLaunch();
    return recorder->accept;
}

} // namespace launch
