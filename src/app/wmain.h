// SPDX-License-Identifier: MIT
#ifndef WMAIN_H
#define WMAIN_H

#include "entry/entrycheck.h"
#include "entry/entryrun.h"
#include "launch/shellexe.h"
#include "settings/settings.h"
#include "wordfinder/anagramfinder.h"

#include <QWidget>

#include <array>

class AnswersList;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The program's one window: three steps stacked top to bottom (find the word, the viewer's
// details, the run settings) above a row with the status line and the "?" and "Enter" buttons.
class wMain : public QWidget
{
    Q_OBJECT

public:
    // Without a builder, the offline anagrams come from the word list named in the settings.
    explicit wMain(AnagramFinder::Builder buildAnagramIndex = {}, QWidget *parent = nullptr);

    // Writes the status line, its caption and its tooltip: the one writer of labStatus.
    void SetStatus(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createStepOne();
    void createStepTwo();
    void createStepThree();
    void createBottomRow();
    void createEntryRun();
    void setTabCycle();
    void connectEvents();
    void load();

    // The five boxes of the details and run settings, each with its name in the check and in
    // the store.
    struct DetailBox {
        QLineEdit *box;
        EntryField field;
        Persisted stored;
    };
    std::array<DetailBox, 5> detailBoxes() const;
    // The box whose name of that kind (&DetailBox::field or &DetailBox::stored) it is.
    template<typename Name>
    QLineEdit *detailBox(Name DetailBox::*by, Name name) const;
    void loadSettings();

    // The event table: one handler per event.
    void wordKeyReleased(int key);
    void findWordClicked();
    void enterClicked();
    void runStarted();
    void runEnded(EntryRun::End end);
    void persistedBoxChanged(Persisted value, const QString &text);
    void settingsNotSaved();
    void aboutClicked();

    void showEntryProblem(const EntryProblem &problem);

    Settings settings;
    Addresses addresses;
    // The window lives as long as the program: it tells of a store that cannot be written once.
    bool settingsNotSavedShown = false;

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
    EntryRun *run = nullptr;
    AnswersList *answers = nullptr;
};

#endif // WMAIN_H
