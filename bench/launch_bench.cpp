// SPDX-License-Identifier: MIT
// The UI thread's time in one launch of an entry address:
//   Launch           through ShellExe and the real GIO backend, with the handler returning at
//                    once or sleeping 5 s;
//   MinimalLaunch    the same GIO calls made by plain C code (minimal_launch.c), its limit.
// Runs on an isolated desktop (tests/support/desktop.py, as scripts/bench.sh does), whose http
// handler records each launch. Repetitions are interleaved at random, as in window_bench.
#include "minimal_launch.h"

#include "entry/entryaddress.h"
#include "launch/shellexe.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Each launch starts one handler; between launches the handler gets time to start, as an
// entry's second would give it, so that it does not compete with the next launch timed.
template<typename LaunchOne>
void timeLaunches(benchmark::State &state, LaunchOne launchOne)
{
    if (!qEnvironmentVariableIsSet("CLUEWICK_RECORD_FILE")) {
        state.SkipWithError("no recording handler: run under tests/support/desktop.py");
        return;
    }
    qputenv("CLUEWICK_RECORDER_SLEEP", QByteArray::number(state.range(0)));
    const QString address = entryAddress(u"127.0.0.1:9", u"Jo Bloggs", u"01234 567890", u"jo@example.org");
    for (auto _ : state) {
        if (!launchOne(address)) {
            state.SkipWithError("the desktop refused the launch");
            break;
        }
        state.PauseTiming();
        std::this_thread::sleep_for(50ms);
        // The handlers that ended are reaped by the event loop, as in the program.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    qunsetenv("CLUEWICK_RECORDER_SLEEP");
}

// Ten launches to a handler that returns at once and to one that sleeps 5 s, nine times over.
void byHandlerSleep(benchmark::internal::Benchmark *run)
{
    run->ArgName("handler_sleep_s")->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(10);
    run->Repetitions(9)->ReportAggregatesOnly(true);
}

void Launch(benchmark::State &state)
{
    timeLaunches(state, [](const QString &address) { return ShellExe(address, 0, ShowState::Minimised); });
    state.SetLabel("goal <= 1.2 x limit, same with a 5 s handler");
}
BENCHMARK(Launch)->Apply(byHandlerSleep);

void MinimalLaunch(benchmark::State &state)
{
    timeLaunches(state, [](const QString &address) { return minimal_launch(address.toUtf8().constData()) != 0; });
    state.SetLabel("limit of Launch");
}
BENCHMARK(MinimalLaunch)->Apply(byHandlerSleep);

} // namespace
