// SPDX-License-Identifier: MIT
#ifndef CONTROLS_H
#define CONTROLS_H

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QRect;
class QWidget;

// The makers of the window's controls: each built in code, named for tests and screen readers
// alike, in the look the window gives it. Grouped controls are named "<group>(<index>)".

// Tahoma 8.25 pt, or the nearest sans-serif where it cannot be had.
QFont interfaceFont();

void makeBold(QWidget *widget);

// The program's icon in the sizes a window manager draws from the window: 16, 32 and 48.
QIcon applicationIcon();

// A picture of the program's own, read as PNG without asking each image format whether it is one.
QPixmap pngPicture(const QString &path);

// An untitled frame, fraInfo(index).
QGroupBox *createFrame(QWidget *window, int index, const QRect &geometry);

// A single-line text box of any length.
QLineEdit *createTextBox(QWidget *container, const QString &name, const QRect &geometry, const QString &toolTip,
                         Qt::Alignment alignment = Qt::AlignLeft);

// A button that Return does not press unless it has the focus.
QPushButton *createButton(QWidget *container, const QString &name, const QRect &geometry, const QString &caption,
                          const QString &toolTip = {});

// A fixed-size label that wraps its text at word boundaries, labInfo(index).
QLabel *createInstruction(QWidget *container, int index, const QRect &geometry, const QString &text);

// A label that fits its caption on one line, growing and shrinking from its left edge.
QLabel *createFittedLabel(QWidget *container, const QString &name, const QPoint &topLeft, const QString &text);

// A bold field caption, labInfo(index), naming the box it belongs to.
QLabel *createCaption(QWidget *container, int index, const QPoint &topLeft, const QString &text, QLineEdit *box);

// A caption placed so that it ends at the given right edge, whatever the width of its text.
QLabel *createCaptionEndingAt(QWidget *container, int index, int rightEdge, int top, const QString &text,
                              QLineEdit *box);

// The 32 x 32 information picture's place, imgInfo(index), in the top left of its step.
QLabel *createImage(QWidget *container, int index);

#endif // CONTROLS_H
