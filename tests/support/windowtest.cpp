// SPDX-License-Identifier: MIT
#include "windowtest.h"

#include <QApplication>
#include <QTest>

bool WindowTest::openWindow(AnagramFinder::Builder buildAnagramIndex)
{
    window_.reset();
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
    window_.reset();
    QVERIFY(!QApplication::activeModalWidget());
}
