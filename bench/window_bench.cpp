// SPDX-License-Identifier: MIT
// What a viewer feels inside the window, each beside the least that the same work can cost:
//   Keystroke        one key in a detail box: the change handed to the store, relayout and repaint;
//   WriteRename      a bare write + rename of the same store contents, the limit;
//   WriteFsyncRename the same with an fsync, what a keystroke cost when the window synced;
//   KeystrokeWithoutStore, StoreWrite  the two halves of a keystroke, apart (the store's half
//                    is the hand-over to its thread, which saves meanwhile);
//   Tick             the run timer's tick (one entry sent through ShellExe to a backend that
//                    returns at once, instantlaunch.cpp), from entry counter 1 and from 10,000.
// Launching through the real backend is launch_bench's. Runs offscreen on an isolated desktop
// (tests/support/desktop.py, as scripts/bench.sh does), so the store is a fresh one.
// Repetitions of all benchmarks are interleaved at random, so the machine's load falls on each
// side alike.
#include "app/wmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The store the window writes, where Settings puts it for this executable.
QString storeFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Cluewick"_s, QCoreApplication::applicationName())
        .fileName();
}

// Closed as the program closes it: what it handed to the store is saved before it goes.
struct CloseWindow {
    void operator()(wMain *window) const
    {
        window->hide();
        if (window->finishSaving() != Settings::SavingEnd::Saved)
            std::abort();
        delete window;
    }
};
using Window = std::unique_ptr<wMain, CloseWindow>;

// Every figure from nine repetitions of at least 0.1 s, reported only as their aggregates.
void repeated(benchmark::internal::Benchmark *run)
{
    run->MinTime(0.1)->Repetitions(9)->ReportAggregatesOnly(true);
}

// A short text and a very long one in the box, in milliseconds.
void byTextLength(benchmark::internal::Benchmark *run)
{
    repeated(run);
    run->ArgName("chars")->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);
}

// Every benchmark starts from a returning viewer's store, whatever the one before it left there.
Window freshWindow()
{
    QDir().mkpath(QFileInfo(storeFile()).path());
    QFile store(storeFile());
    if (!store.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || store.write("[Settings]\nName=Jo Bloggs\nPhone=01234 567890\nEMail=jo@example.org\n"
                       "Total%20Entries=15\nEntry%20Delay=5\n")
            < 0)
        std::abort();
    store.close();
    Window window(new wMain([] { return AnagramIndex(); }));
    window->show();
    QCoreApplication::processEvents();
    return window;
}

QLineEdit *nameBox(wMain &window)
{
    auto *box = window.findChild<QLineEdit *>(u"txtName"_s);
    if (!box)
        std::abort();
    return box;
}

// The name box holds that many characters; each iteration is one key: a letter, then a
// backspace, so the length stays put. Painting is what the event loop does next: included.
void Keystroke(benchmark::State &state)
{
    const auto window = freshWindow();
    QLineEdit *box = nameBox(*window);
    box->setFocus();
    box->setText(QString(state.range(0), u'x'));
    QCoreApplication::processEvents();
    bool letter = true;
    for (auto _ : state) {
        QTest::keyClick(box, letter ? Qt::Key_A : Qt::Key_Backspace);
        QCoreApplication::processEvents();
        letter = !letter;
    }
    state.SetLabel(state.range(0) > 1000 ? "goal < 16 ms" : "goal <= 1.5 x limit, < 16 ms");
}
BENCHMARK(Keystroke)->Apply(byTextLength);

// Where a keystroke's time goes: the same box, font and text without the store behind it...
void KeystrokeWithoutStore(benchmark::State &state)
{
    const auto window = freshWindow();
    QLineEdit box;
    box.setFont(window->font());
    box.setFixedSize(nameBox(*window)->size());
    box.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box.setMaxLength(std::numeric_limits<int>::max());
    box.setText(QString(state.range(0), u'x'));
    // Focused in the active window, as the real box is: the input method follows its text.
    box.show();
    box.activateWindow();
    box.setFocus();
    if (!QTest::qWaitForWindowActive(&box)) {
        state.SkipWithError("the box's window did not become active");
        return;
    }
    bool letter = true;
    for (auto _ : state) {
        QTest::keyClick(&box, letter ? Qt::Key_A : Qt::Key_Backspace);
        QCoreApplication::processEvents();
        letter = !letter;
    }
    state.SetLabel("part of Keystroke");
}
BENCHMARK(KeystrokeWithoutStore)->Apply(byTextLength);

// ...and the store write alone, as the box's change handler makes it.
void StoreWrite(benchmark::State &state)
{
    freshWindow();
    Settings settings;
    const QString texts[] = {QString(state.range(0), u'x'), QString(state.range(0), u'x') + u'a'};
    bool letter = true;
    for (auto _ : state) {
        settings.write(Persisted::Name, texts[letter]);
        letter = !letter;
    }
    if (settings.finishSaving(std::chrono::seconds(10)) != Settings::SavingEnd::Saved)
        state.SkipWithError("the store could not be written");
    state.SetLabel("part of Keystroke; goal <= 0.1 x WriteRename");
}
BENCHMARK(StoreWrite)->Apply(byTextLength);

// A keystroke's limit: the store's contents, as the window left them, written to a temporary
// file and renamed over a file beside the store; and the same with an fsync before the rename,
// which is what a keystroke cost while the window's thread synced the store.
void replaceBesideTheStore(benchmark::State &state, bool sync)
{
    // Saved once the window has closed.
    nameBox(*freshWindow())->setText(QString(state.range(0), u'x'));
    QFile store(storeFile());
    if (!store.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the window wrote no store");
        return;
    }
    const QByteArray contents = store.readAll();
    const QByteArray target = QFile::encodeName(QFileInfo(storeFile()).dir().filePath(u"limit.conf"_s));
    const QByteArray temporary = target + ".new";
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, contents.constData(), size_t(contents.size())) != contents.size()
            || (sync && ::fsync(fd) != 0) || ::close(fd) != 0
            || ::rename(temporary.constData(), target.constData()) != 0) {
            state.SkipWithError("could not write beside the store");
            break;
        }
    }
    state.counters["bytes"] = double(contents.size());
    state.SetLabel(sync ? "the keystroke's former cost" : "limit of Keystroke");
}

void WriteRename(benchmark::State &state)
{
    replaceBesideTheStore(state, false);
}
BENCHMARK(WriteRename)->Apply(byTextLength);

void WriteFsyncRename(benchmark::State &state)
{
    replaceBesideTheStore(state, true);
}
BENCHMARK(WriteFsyncRename)->Apply(byTextLength);

// The timer's tick, driven directly: the timeout emitted as the timer would, in a run started
// from the window and brought to the counter first. The run is long enough never to complete.
void Tick(benchmark::State &state)
{
    const auto window = freshWindow();
    window->findChild<QLineEdit *>(u"txtTotalEntries"_s)->setText(u"1000000000"_s);
    window->findChild<QPushButton *>(u"cmdEnter"_s)->click();
    auto *timer = window->findChild<QTimer *>(u"tmrSendDelay"_s);
    for (qint64 counter = 1; counter < state.range(0); ++counter)
        QMetaObject::invokeMethod(timer, "timeout");
    for (auto _ : state) {
        QMetaObject::invokeMethod(timer, "timeout");
        QCoreApplication::processEvents();
    }
    if (!timer->isActive())
        state.SkipWithError("the run did not start");
    state.SetLabel(state.range(0) > 1 ? "goal = counter 1 within noise" : "");
}
BENCHMARK(Tick)->Apply(repeated)->ArgName("counter")->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
