// SPDX-License-Identifier: MIT
// A keystroke's store write on Windows beside its limit: Settings::write of a name, handed to the
// store's thread, which sets it in the registry meanwhile, against one RegSetValueExW of the same
// text into a key held open, alternately, each side first in turn. Prints the medians as a figure in whole_process.py's
// JSON form. Run under Wine by scripts/bench.sh (--only wine); Wine's registry is not Windows', so the figure is for
// information only. Google Benchmark is not built for Windows here, hence the plain timer.
#include "settings/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int rounds = 400;

double medianMs(std::vector<qint64> nanoseconds)
{
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + nanoseconds.size() / 2, nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1e6;
}

qint64 timedNs(const std::function<bool()> &write)
{
    QElapsedTimer timer;
    timer.start();
    if (!write()) {
        std::fputs("storewrite_windows: a write failed\n", stderr);
        std::exit(1);
    }
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    Settings settings;
    HKEY limitKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Cluewick\\storewrite_windows limit", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &limitKey, nullptr)
        != ERROR_SUCCESS) {
        std::fputs("storewrite_windows: the limit's key could not be made\n", stderr);
        return 1;
    }
    // A name of ten characters, and the same with a letter more: a keystroke and its undoing.
    const QString texts[] = {u"Jo Bloggsx"_s, u"Jo Bloggsxy"_s};
    std::vector<qint64> writes, limits;
    for (int round = 0; round < rounds; ++round) {
        const QString &text = texts[round % 2];
        const auto write = [&] {
            settings.write(Persisted::Name, text);
            return true;
        };
        const auto limit = [&] {
            const auto bytes = DWORD((text.size() + 1) * sizeof(wchar_t));
            return RegSetValueExW(limitKey, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.utf16()), bytes)
                == ERROR_SUCCESS;
        };
        if (round % 2) {
            writes.push_back(timedNs(write));
            limits.push_back(timedNs(limit));
        } else {
            limits.push_back(timedNs(limit));
            writes.push_back(timedNs(write));
        }
    }
    RegCloseKey(limitKey);
    if (settings.finishSaving(std::chrono::seconds(10)) != Settings::SavingEnd::Saved) {
        std::fputs("storewrite_windows: the store's thread could not save\n", stderr);
        return 1;
    }

    const double write = medianMs(writes);
    const double limit = medianMs(limits);
    const QJsonObject figure{
        {u"figure"_s,
         u"Under Wine: a keystroke's store write (Settings::write), vs one RegSetValueExW of the same "
         "text (median of %1)"_s.arg(rounds)},
        {u"program"_s, write},
        {u"limit"_s, limit},
        {u"unit"_s, u"ms"_s},
        {u"ratio"_s, write / limit},
        {u"goal"_s, u"for information"_s},
        {u"met"_s, QJsonValue::Null},
        {u"note"_s, u"Wine's registry lives in its server, not on a disk as Windows' does"_s},
    };
    const QJsonObject report{{u"figures"_s, QJsonArray{figure}}, {u"samples"_s, QJsonObject{}}};
    std::fputs(QJsonDocument(report).toJson().constData(), stdout);
    return 0;
}
