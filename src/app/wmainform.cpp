// SPDX-License-Identifier: MIT
#include "wmainform.h"

#include "app/controls.h"
#include "common/persisted.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

void wMainForm::setupForm(QWidget *window)
{
    // A fixed size alone still leaves Windows' sizing border: the dialog hint takes it away.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint);
    window->setObjectName(u"wMain"_s);
    readAsFrame(window);
    window->setWindowTitle(u"Cluewick - Viewer Puzzle"_s);
    window->setWindowIcon(applicationIcon());
    window->setFont(interfaceFont());
    window->setFixedSize(345, 468);

    {
        // A text box lays its empty text out as it is made, in the application's font, before
        // it takes the window's: made while that is the window's, none is laid out in a face
        // the window never shows. The application's own font is back before anything shows.
        const QFont applicationFont = QApplication::font();
        QApplication::setFont(window->font());
        createStepOne(window);
        createStepTwo(window);
        createStepThree(window);
        createBottomRow(window);
        QApplication::setFont(applicationFont);
    }
    setTabCycle();
    txtWord->setFocus();
}

void wMainForm::createStepOne(QWidget *window)
{
    fraInfo[0] = createFrame(window, 0, QRect(3, -3, 340, 137), u"Finding the word"_s);
    cmdFindWord = createButton(fraInfo[0], u"cmdFindWord"_s, QRect(260, 106, 70, 20), u"Find Word"_s,
                               u"Enter the letters of the word and the clue letter - then hit this button."_s);
    cmdFindWord->setEnabled(false);
    txtWord = createTextBox(fraInfo[0], u"txtWord"_s, QRect(57, 106, 201, 20),
                            u"Enter the WORD above the clue letter and the CLUE LETTER itself - in ANY order."_s,
                            Qt::AlignHCenter);
    // The captions name the other boxes; this one has none.
    txtWord->setAccessibleName(u"Letters"_s);
    labInfo[0] = createInstruction(
        fraInfo[0], 0, QRect(58, 19, 272, 81),
        u"The first thing you need to do is actually know what the answer is, otherwise there's no point "
        "to entering. Enter the letters of the word proceeding the word you need to find, and also "
        "enter the clue letter, then press Return. TIP: It is always one word and locate the position "
        "of the clue letter within the position of the word you think it is."_s);
    imgInfo[0] = createImage(fraInfo[0], 0);
    // The picture is decoded once, here, and shared by the other two steps.
    imgInfo[0]->setPixmap(pngPicture(u":/icons/information.png"_s));
}

void wMainForm::createStepTwo(QWidget *window)
{
    fraInfo[1] = createFrame(window, 1, QRect(3, 134, 340, 147), u"Your details"_s);
    txtEMail = createTextBox(fraInfo[1], u"txtEMail"_s, QRect(57, 117, 272, 20), u"Enter your email address."_s);
    txtPhone = createTextBox(fraInfo[1], u"txtPhone"_s, QRect(57, 93, 272, 20),
                             u"Enter your phone number - including area code."_s);
    txtName = createTextBox(fraInfo[1], u"txtName"_s, QRect(57, 69, 272, 20), u"Enter your full name."_s);
    // The three captions end at the same right edge, 4 units left of their boxes.
    constexpr int captionRightEdge = 53;
    labInfo[6] = createCaptionEndingAt(fraInfo[1], 6, captionRightEdge, 120, u"Email:"_s, txtEMail);
    labInfo[7] = createCaptionEndingAt(fraInfo[1], 7, captionRightEdge, 95, u"Phone#:"_s, txtPhone);
    labInfo[2] = createCaptionEndingAt(fraInfo[1], 2, captionRightEdge, 71, u"Name:"_s, txtName);
    labInfo[1] =
        createInstruction(fraInfo[1], 1, QRect(58, 19, 268, 43),
                          u"Now that you (hopefully) know the word, enter your details below so that Cluewick can "
                          "contact you should you get through to the final round."_s);
    imgInfo[1] = createImage(fraInfo[1], 1);
    imgInfo[1]->setPixmap(imgInfo[0]->pixmap());
}

void wMainForm::createStepThree(QWidget *window)
{
    fraInfo[2] = createFrame(window, 2, QRect(3, 281, 340, 159), u"Entering the competition"_s);
    txtEntryDelay = createTextBox(fraInfo[2], u"txtEntryDelay"_s, QRect(203, 129, 127, 19),
                                  u"Pause in seconds between each entry attempt."_s, Qt::AlignHCenter);
    txtEntryDelay->setText(firstEntryDelay.toString());
    txtTotalEntries = createTextBox(fraInfo[2], u"txtTotalEntries"_s, QRect(203, 106, 127, 19),
                                    u"Total number of entry tries."_s, Qt::AlignHCenter);
    txtTotalEntries->setText(firstTotalEntries.toString());
    labInfo[5] = createCaption(fraInfo[2], 5, QPoint(58, 132), u"Delay between entries:"_s, txtEntryDelay);
    labInfo[4] = createCaption(fraInfo[2], 4, QPoint(58, 108), u"Total number of entries:"_s, txtTotalEntries);
    labInfo[3] = createInstruction(
        fraInfo[2], 3, QRect(58, 19, 268, 81),
        u"This step is optional. What it lets you do is configure how often and how many times you are "
        "entered into the competition. It is recommended that you leave the settings as-is, hit the "
        "Enter button and when the process has completed, check your email. If you're not through, "
        "then hit Enter again. Repeat until through. :)"_s);
    imgInfo[2] = createImage(fraInfo[2], 2);
    imgInfo[2]->setPixmap(imgInfo[0]->pixmap());
}

void wMainForm::createBottomRow(QWidget *window)
{
    cmdAbout = createButton(window, u"cmdAbout"_s, QRect(234, 444, 15, 20), u"?"_s);
    // A screen reader would read "?" as "question mark".
    cmdAbout->setAccessibleName(u"About"_s);
    cmdEnter = createButton(window, u"cmdEnter"_s, QRect(249, 444, 93, 20), u"Enter"_s,
                            u"Click to enter the competition - check your email!"_s);
    makeBold(cmdEnter);
    labStatus = createFittedLabel(window, u"labStatus"_s, QPoint(6, 447), u"Please follow the steps above..."_s);
    labStatus->setToolTip(u"Status.."_s);
    // Below the buttons, so a long status text never covers "Enter" or takes its clicks.
    labStatus->lower();
}

void wMainForm::setTabCycle()
{
    const std::array<QWidget *, 9> cycle{txtWord,  cmdFindWord,     txtName,       txtPhone, txtEMail,
                                         cmdEnter, txtTotalEntries, txtEntryDelay, cmdAbout};
    for (size_t i = 1; i < cycle.size(); ++i)
        QWidget::setTabOrder(cycle[i - 1], cycle[i]);
}
