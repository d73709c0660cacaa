// SPDX-License-Identifier: MIT
// The offline anagrams on the full word list: the index's build time and resident size, the
// time of one lookup, and beside them Debian's `an` answering the same question in a process
// of its own (its word rules differ: compare times only).
#include "common/buildconfig.h"
#include "wordfinder/anagramindex.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <array>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString wordList = buildconfig::wordList.toString();

// Letters a viewer might type: common words, one with many anagrams, one with none.
constexpr std::array queries{"ltcrea", "tales", "Claret", "ornage", "sitnrag", "pecloit", "xyzzy", "trsaeegl"};

bool haveWordList(benchmark::State &state)
{
    if (QFile::exists(wordList))
        return true;
    state.SkipWithError("no word list: run scripts/install-deps.sh");
    return false;
}

double residentMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

double childrenCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Registered first, so that nothing else has grown the process yet. What the build frees is
// handed back to the system before measuring, so only the index itself is counted.
void IndexResidentMemory(benchmark::State &state)
{
    if (!haveWordList(state))
        return;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentMegabytes();
        const AnagramIndex index = AnagramIndex::fromFile(wordList);
        malloc_trim(0);
        state.counters["added_MB"] = residentMegabytes() - before;
        state.counters["words"] = double(index.size());
    }
    state.SetLabel("goal < 12 MB");
}
BENCHMARK(IndexResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void IndexBuild(benchmark::State &state)
{
    if (!haveWordList(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(AnagramIndex::fromFile(wordList));
    state.SetLabel("goal < 150 ms");
}
BENCHMARK(IndexBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void Lookup(benchmark::State &state)
{
    if (!haveWordList(state))
        return;
    static const AnagramIndex index = AnagramIndex::fromFile(wordList);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.lookup(QString::fromLatin1(queries[next])));
        next = (next + 1) % queries.size();
    }
    state.SetLabel("goal < 1 ms");
}
BENCHMARK(Lookup)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// One whole `an` process per lookup, as a viewer would run it; its output goes to /dev/null.
void DebianAn(benchmark::State &state)
{
    const char *program = "/usr/games/an";
    if (!haveWordList(state))
        return;
    if (access(program, X_OK) != 0) {
        state.SkipWithError("no /usr/games/an: run scripts/install-deps.sh");
        return;
    }
    const QByteArray list = QFile::encodeName(wordList);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    size_t next = 0;
    const double cpuBefore = childrenCpuMilliseconds();
    for (auto _ : state) {
        const char *argv[] = {program, "-l", "1", "-d", list.constData(), queries[next], nullptr};
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, program, &actions, nullptr, const_cast<char *const *>(argv), environ) != 0
            || waitpid(child, &status, 0) != child) {
            state.SkipWithError("could not run /usr/games/an");
            break;
        }
        next = (next + 1) % queries.size();
    }
    posix_spawn_file_actions_destroy(&actions);
    // The CPU time column counts this process only; the children's is counted here.
    state.counters["an_cpu_ms"] =
        benchmark::Counter(childrenCpuMilliseconds() - cpuBefore, benchmark::Counter::kAvgIterations);
    state.SetLabel("for comparison");
}
BENCHMARK(DebianAn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
