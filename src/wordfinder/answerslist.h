// SPDX-License-Identifier: MIT
#ifndef ANSWERSLIST_H
#define ANSWERSLIST_H

#include <QListWidget>

class AnagramFinder;
class QLineEdit;

// The offline anagrams of the letters typed in a box, in a list right below the box and as
// wide, lying over whatever the window has there. It shows while the box has the focus and
// there are candidates, keeps the box's focus, and copies a clicked candidate to the clipboard.
class AnswersList : public QListWidget
{
    Q_OBJECT

public:
    // A child of the window the letters box is in, so that it can lie over the frames below it.
    AnswersList(QLineEdit *letters, AnagramFinder *finder, QWidget *window);

    // To be told of each key released in the letters box, before the box's own handling:
    // Escape hides the list until the letters change, any other key shows the letters' answers.
    void letterKeyReleased(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAnswers();
    void answerClicked(QListWidgetItem *item);

    QLineEdit *letters;
    AnagramFinder *finder;
    QString answersFor;    // the letters the list was last shown or hidden for
    bool dismissed = false; // hidden with Escape until the letters change
};

#endif // ANSWERSLIST_H
