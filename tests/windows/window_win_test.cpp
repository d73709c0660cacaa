// SPDX-License-Identifier: MIT
// The window as Windows shows it: a fixed border that cannot be dragged, no maximise box, and
// the client area the layout is drawn for.
#include "windowtest.h"

#include <QTest>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

class WindowWinTest : public WindowTest
{
    Q_OBJECT

private Q_SLOTS:
    void fixedBorderWithoutMaximiseBox();
};

void WindowWinTest::fixedBorderWithoutMaximiseBox()
{
    const auto handle = reinterpret_cast<HWND>(window_->winId());

    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    QVERIFY(style & WS_CAPTION);
    QVERIFY(style & WS_SYSMENU);
    QVERIFY(style & WS_MINIMIZEBOX);
    QVERIFY(!(style & WS_MAXIMIZEBOX));
    QVERIFY(!(style & WS_THICKFRAME));

    RECT client{};
    QVERIFY(GetClientRect(handle, &client));
    const qreal scale = window_->devicePixelRatio();
    QCOMPARE(client.right - client.left, qRound(345 * scale));
    QCOMPARE(client.bottom - client.top, qRound(468 * scale));
}

QTEST_MAIN(WindowWinTest)
#include "window_win_test.moc"
