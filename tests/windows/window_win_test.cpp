// SPDX-License-Identifier: MIT
// The window as Windows shows it: a fixed border that cannot be dragged, no maximise box, and
// the client area the layout is drawn for.
#include "app/wmain.h"
#include "testsupport.h"

#include <QTest>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

class WindowWinTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fixedBorderWithoutMaximiseBox();
};

void WindowWinTest::initTestCase()
{
    isolateSettingsFolder();
}

void WindowWinTest::fixedBorderWithoutMaximiseBox()
{
    wMain window;
    QVERIFY(showActive(window));
    const auto handle = reinterpret_cast<HWND>(window.winId());

    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    QVERIFY(style & WS_CAPTION);
    QVERIFY(style & WS_SYSMENU);
    QVERIFY(style & WS_MINIMIZEBOX);
    QVERIFY(!(style & WS_MAXIMIZEBOX));
    QVERIFY(!(style & WS_THICKFRAME));

    RECT client{};
    QVERIFY(GetClientRect(handle, &client));
    const qreal scale = window.devicePixelRatio();
    QCOMPARE(client.right - client.left, qRound(345 * scale));
    QCOMPARE(client.bottom - client.top, qRound(468 * scale));
}

QTEST_MAIN(WindowWinTest)
#include "window_win_test.moc"
