// SPDX-License-Identifier: MIT
#ifndef WINDOWTEST_H
#define WINDOWTEST_H

#include "app/wmain.h"
#include "testsupport.h"

#include <QObject>

#include <memory>

// The set-up every window test shares: a store of the test run's own, a fresh window shown and
// active for each test function, and after it the window closed with no box left open. A test
// derives from it; a test that needs more calls these from its own init() and cleanup(). A test
// that launches holds its own RecordingLauncher, so that a stray launch ends any other.
class WindowTest : public QObject
{
    Q_OBJECT

protected:
    // A fresh window in place of the last one, shown and active; false if it did not become so.
    [[nodiscard]] bool openWindow(AnagramFinder::Builder buildAnagramIndex = {});
    // Closes the window as the program does, its changes saved first (wMain::finishSaving).
    void closeWindow();

    template<typename T = QWidget>
    T *control(const QString &name) const
    {
        return findControl<T>(*window_, name);
    }

    QString settingsFolder; // XDG_CONFIG_HOME of the run
    std::unique_ptr<wMain> window_;

protected Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};

#endif // WINDOWTEST_H
