// SPDX-License-Identifier: MIT
#include "windowtest.h"

#include <QApplication>
#include <QTest>

void WindowTest::closeWindow()
{
    if (!window_)
        return;
    // As the program closes: the window hidden, its changes saved before it goes.
    window_->hide();
    window_->finishSaving();
    window_.reset();
}

bool WindowTest::openWindow(AnagramFinder::Builder buildAnagramIndex)
{
    closeWindow();
    window_ = std::make_unique<wMain>(std::move(buildAnagramIndex));
    return showActive(*window_);
}

void WindowTest::initTestCase()
{
    settingsFolder = isolateSettingsFolder();
}

void WindowTest::init()
{
    QVERIFY(openWindow());
}

void WindowTest::cleanup()
{
    closeWindow();
    QVERIFY(!QApplication::activeModalWidget());
}
