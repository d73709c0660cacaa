// SPDX-License-Identifier: MIT
#ifndef ANSWERSLIST_H
#define ANSWERSLIST_H

#include <QListWidget>

class AnagramFinder;
class QLineEdit;

// The offline anagrams of the letters in a box, in a list right below the box and as wide,
// lying over whatever the window has there. It follows every change of the letters, however
// made (typed, deleted, pasted, cut, undone or dropped), and shows while the box or the list has
// the focus and there are candidates. Escape in the box hides it until the letters change.
//
// A candidate is taken by a click, or by keys: Down in the box moves into the list at its first
// candidate, Up and Down move along it, Return, Space or Ctrl+C takes the current one, and Up
// from the first or Escape goes back to the box. Taken, it is in the clipboard, and the focus is
// back in the box.
class AnswersList : public QListWidget
{
    Q_OBJECT

public:
    // A child of the window the letters box is in, so that it can lie over the frames below it.
    AnswersList(QLineEdit *letters, AnagramFinder *finder, QWidget *window);

Q_SIGNALS:
    void answerTaken(const QString &answer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void lettersChanged();
    void showAnswers();
    void take(QListWidgetItem *item);
    void backToTheLetters();
    // The rows that are candidates, all of them but "and N more".
    int candidateCount() const;
    // Whether the focus has gone, or is going, to neither the box nor the list.
    bool focusLeftBoth() const;

    QLineEdit *letters;
    AnagramFinder *finder;
    bool dismissed = false; // hidden with Escape until the letters change
};

#endif // ANSWERSLIST_H
