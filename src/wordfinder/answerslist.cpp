// SPDX-License-Identifier: MIT
#include "answerslist.h"

#include "anagramfinder.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

bool isPlainKey(const QKeyEvent *event, Qt::Key key)
{
    return event->key() == key && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

AnswersList::AnswersList(QLineEdit *letters, AnagramFinder *finder, QWidget *window)
    : QListWidget(window)
    , letters(letters)
    , finder(finder)
{
    setObjectName(u"lstAnswers"_s);
    setAccessibleName(u"Answers"_s);
    // Neither a click nor Tab brings the focus here: a click takes a candidate at once, and the
    // keys come in by Down from the letters box.
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hide();

    letters->installEventFilter(this);
    window->installEventFilter(this);
    connect(letters, &QLineEdit::textChanged, this, &AnswersList::lettersChanged);
    connect(this, &QListWidget::itemClicked, this, &AnswersList::take);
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
    const auto *key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
        ? static_cast<QKeyEvent *>(event)
        : nullptr;
    if (watched == letters && key && event->type() == QEvent::KeyPress && isPlainKey(key, Qt::Key_Down) && isVisible()
        && candidateCount() > 0) {
        setCurrentRow(0);
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    const bool escapeReleased = watched == letters && key && event->type() == QEvent::KeyRelease
        && key->key() == Qt::Key_Escape;
    const bool focusGone = watched == letters && event->type() == QEvent::FocusOut && focusLeftBoth();
    const bool windowMinimised = watched == parentWidget() && event->type() == QEvent::WindowStateChange
        && parentWidget()->isMinimized();
    if (escapeReleased)
        dismissed = true;
    if (escapeReleased || focusGone || windowMinimised)
        hide();
    return QListWidget::eventFilter(watched, event);
}

// Return, Space and Escape act when they are released, so that their release does not reach the
// letters box, where Return looks the word up and Escape dismisses the list.
void AnswersList::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        take(currentItem());
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        if (currentRow() + 1 < candidateCount())
            setCurrentRow(currentRow() + 1);
        break;
    case Qt::Key_Up:
        if (currentRow() <= 0)
            backToTheLetters();
        else
            setCurrentRow(currentRow() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        break;
    default:
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AnswersList::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        QListWidget::keyReleaseEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        take(currentItem());
        break;
    case Qt::Key_Escape:
        backToTheLetters();
        break;
    default:
        QListWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
}

// Tab and Shift+Tab run on from the letters box, as if the focus had stayed there: the list
// is no stop of the tab order.
bool AnswersList::focusNextPrevChild(bool next)
{
    letters->setFocus(Qt::OtherFocusReason);
    return QListWidget::focusNextPrevChild(next);
}

// No answer stays current once the focus has gone: a screen reader takes the current row of a
// list for the focus, wherever the focus is.
void AnswersList::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    setCurrentRow(-1);
    if (focusLeftBoth())
        hide();
}

bool AnswersList::focusLeftBoth() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus != letters && focus != this;
}

int AnswersList::candidateCount() const
{
    const int rows = count();
    return rows > 0 && !item(rows - 1)->flags().testFlag(Qt::ItemIsEnabled) ? rows - 1 : rows;
}

void AnswersList::showAnswers()
{
    constexpr qsizetype shownAtMost = 12;
    const QStringList words = finder->lookup(letters->text());
    if (words.isEmpty() || (!letters->hasFocus() && !hasFocus())) {
        hide();
        return;
    }
    clear();
    addItems(words.first(std::min(words.size(), shownAtMost)));
    if (words.size() > shownAtMost) {
        auto *more = new QListWidgetItem(u"and " + QString::number(words.size() - shownAtMost) + u" more", this);
        more->setFlags(Qt::NoItemFlags);
    }

    // Right below the letters box and as wide, over whatever lies there.
    QWidget *window = parentWidget();
    const QRect box(letters->mapTo(window, QPoint(0, 0)), letters->size());
    const int top = box.bottom() + 1;
    // A pixel to spare below the last row: Tahoma's letters fill all of the height it tells,
    // and at a scale such as 1.25 or 1.5 the last row's descenders would reach the bottom line.
    const int rowsHeight = count() * sizeHintForRow(0) + 2 * frameWidth() + 1;
    setGeometry(box.left(), top, box.width(), std::min(rowsHeight, window->height() - top));
    show();
    raise();
}

void AnswersList::take(QListWidgetItem *item)
{
    // The "and N more" row is not a candidate: a view reports clicks on disabled rows too.
    if (!item || !item->flags().testFlag(Qt::ItemIsEnabled))
        return;
    const QString answer = item->text();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(answer, QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setText(answer, QClipboard::Selection);
    // The focus first: a list hidden with the focus would hand it down the tab order.
    letters->setFocus(Qt::OtherFocusReason);
    hide();
    Q_EMIT answerTaken(answer);
}

void AnswersList::backToTheLetters()
{
    letters->setFocus(Qt::OtherFocusReason);
}
