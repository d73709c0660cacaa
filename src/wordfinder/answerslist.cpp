// SPDX-License-Identifier: MIT
#include "answerslist.h"

#include "anagramfinder.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

// Keeps a child list of the window in step with the letters box. A text change asks the finder for
// its index and calls showAnswers, which finds no words until the index is built; the ready signal
// then looks up whatever the box holds by that time. The event filter hides the list on Escape,
// lost focus or minimising, but only Escape sets dismissed, which holds back a later ready signal.
AnswersList::AnswersList(QLineEdit *letters, AnagramFinder *finder, QWidget *window)
    : QListWidget(window)
    , letters(letters)
    , finder(finder)
{
    setObjectName(u"lstAnswers"_s);
    setAccessibleName(u"Answers"_s);
    // The letters box keeps the focus: a candidate is taken with the mouse.
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hide();

    letters->installEventFilter(this);
    // Minimising is an event of the window, not of the box, so both are watched.
    window->installEventFilter(this);
    connect(letters, &QLineEdit::textChanged, this, &AnswersList::lettersChanged);
    connect(this, &QListWidget::itemClicked, this, &AnswersList::answerClicked);
    connect(finder, &AnagramFinder::ready, this, [this] {
        if (!dismissed)
            showAnswers();
    });
}

// The word list is read at the first change, on a worker thread.
void AnswersList::lettersChanged()
{
    finder->prepare();
    dismissed = false;
    showAnswers();
}

bool AnswersList::eventFilter(QObject *watched, QEvent *event)
{
    const bool escapeReleased = watched == letters && event->type() == QEvent::KeyRelease
                                && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    const bool boxLostFocus = watched == letters && event->type() == QEvent::FocusOut;
    const bool windowMinimised = watched == parentWidget() && event->type() == QEvent::WindowStateChange
                                 && parentWidget()->isMinimized();
    if (escapeReleased)
        dismissed = true;
    if (escapeReleased || boxLostFocus || windowMinimised)
        hide();
    return QListWidget::eventFilter(watched, event);
}

void AnswersList::showAnswers()
{
    constexpr qsizetype shownAtMost = 12;
    const QStringList words = finder->lookup(letters->text());
    // Checked at each call, because the index may become ready, or text be dropped, while the
    // focus is elsewhere.
    if (words.isEmpty() || !letters->hasFocus()) {
        hide();
        return;
    }
    clear();
    addItems(words.first(std::min(words.size(), shownAtMost)));
    // For 14 words the list gets 12 candidates and a row reading "and 2 more".
    if (words.size() > shownAtMost) {
        auto *more = new QListWidgetItem(u"and " + QString::number(words.size() - shownAtMost) + u" more", this);
        more->setFlags(Qt::NoItemFlags);
    }

    // Right below the letters box and as wide, over whatever lies there.
    QWidget *window = parentWidget();
    const QRect box(letters->mapTo(window, QPoint(0, 0)), letters->size());
    // QRect::bottom() is the last pixel row inside the box: with top 10 and height 20 it is 29, so
    // the list starts at 30.
    const int top = box.bottom() + 1;
    // The first row's height stands for all rows, the counting row included; the frame adds its
    // width above and below.
    const int rowsHeight = count() * sizeHintForRow(0) + 2 * frameWidth();
    setGeometry(box.left(), top, box.width(), std::min(rowsHeight, window->height() - top));
    show();
    raise();
}

void AnswersList::answerClicked(QListWidgetItem *item)
{
    // The "and N more" row is not a candidate: a view reports clicks on disabled rows too.
    if (!item->flags().testFlag(Qt::ItemIsEnabled))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(item->text(), QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setText(item->text(), QClipboard::Selection);
    hide();
}
