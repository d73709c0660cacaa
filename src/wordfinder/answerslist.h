// SPDX-License-Identifier: MIT
#ifndef ANSWERSLIST_H
#define ANSWERSLIST_H

#include <QListWidget>

class AnagramFinder;
class QLineEdit;

// The offline anagrams of the letters in a box, in a list right below the box and as wide,
// lying over whatever the window has there. It follows every change of the letters, however
// made (typed, deleted, pasted, cut, undone or dropped), shows while the box has the focus and
// there are candidates, keeps the box's focus, and copies a clicked candidate to the clipboard.
// Escape in the box hides it until the letters change.
class AnswersList : public QListWidget
{
    Q_OBJECT

public:
    // A child of the window the letters box is in, so that it can lie over the frames below it.
    AnswersList(QLineEdit *letters, AnagramFinder *finder, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lettersChanged();
    void showAnswers();
    void answerClicked(QListWidgetItem *item);

    QLineEdit *letters;
    AnagramFinder *finder;
    bool dismissed = false; // hidden with Escape until the letters change
};

#endif // ANSWERSLIST_H
