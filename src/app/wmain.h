// SPDX-License-Identifier: MIT
#ifndef WMAIN_H
#define WMAIN_H

#include "entry/entrycheck.h"
#include "settings/settings.h"
#include "wordfinder/anagramfinder.h"

#include <QWidget>

#include <array>

class AnswersList;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The program's one window: three steps stacked top to bottom (find the word, the viewer's
// details, the run settings) above a row with the status line and the "?" and "Enter" buttons.
class wMain : public QWidget
{
    Q_OBJECT

public:
    // Without a builder, the offline anagrams come from the word list named in the settings.
    explicit wMain(AnagramFinder::Builder buildAnagramIndex = {}, QWidget *parent = nullptr);
    ~wMain() override;

    // The program's window. If there is none yet, one is created and loaded but not shown.
    static wMain &instance();

    // Writes the status line; SetStatus is its one caller.
    void setStatusLine(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createStepOne();
    void createStepTwo();
    void createStepThree();
    void createBottomRow();
    void createSendDelayTimer();
    void setTabCycle();
    void load();

    // A box whose text is kept in the store under the key, and its text when the key is missing.
    struct PersistedBox {
        QLineEdit *box;
        QString key;
        QString whenMissing;
    };
    // In the order they are loaded.
    std::array<PersistedBox, 5> persistedBoxes() const;
    void loadSettings();

    // The event table: one handler per event.
    void wordKeyReleased(int key);
    void findWordClicked();
    void enterClicked();
    void sendDelayTicked();
    void persistedBoxChanged(const QString &key, const QString &text);
    void aboutClicked();

    void showEntryProblem(const EntryProblem &problem);
    QLineEdit *detailBox(EntryField field) const;
    void startRun(int intervalMs);
    void stopRun();
    void endRun();
    void sendEntry();
    void completeRun();

    Settings settings;
    Addresses addresses;
    // The window lives as long as the run: it tells of a store that cannot be written once.
    bool settingsNotSavedShown = false;

    // Tries of the current run that the desktop accepted.
    qint64 entriesSent = 0;
    // A tick is sending its entry; it may wait on the launcher's failure box, in which
    // further ticks fall due.
    bool sendingEntry = false;
    bool tickFellDue = false;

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
    QTimer *tmrSendDelay = nullptr;
    AnswersList *answers = nullptr;
};

#endif // WMAIN_H
