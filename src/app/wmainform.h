// SPDX-License-Identifier: MIT
#ifndef WMAINFORM_H
#define WMAINFORM_H

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The window as a viewer first sees it: its frame, its three steps stacked top to bottom (find
// the word, the viewer's details, the run settings) above a row with the status line and the
// "?" and "Enter" buttons, each control named, placed and worded, in the tab cycle, with
// nothing behind them. The window inherits its controls from here, as from a designer's form.
class wMainForm
{
public:
    void setupForm(QWidget *window);

    std::array<QGroupBox *, 3> fraInfo{};
    std::array<QLabel *, 8> labInfo{};
    std::array<QLabel *, 3> imgInfo{};
    QLineEdit *txtWord = nullptr;
    QPushButton *cmdFindWord = nullptr;
    QLineEdit *txtName = nullptr;
    QLineEdit *txtPhone = nullptr;
    QLineEdit *txtEMail = nullptr;
    QLineEdit *txtTotalEntries = nullptr;
    QLineEdit *txtEntryDelay = nullptr;
    QPushButton *cmdAbout = nullptr;
    QPushButton *cmdEnter = nullptr;
    QLabel *labStatus = nullptr;

private:
    void createStepOne(QWidget *window);
    void createStepTwo(QWidget *window);
    void createStepThree(QWidget *window);
    void createBottomRow(QWidget *window);
    void setTabCycle();
};

#endif // WMAINFORM_H
