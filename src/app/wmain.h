// SPDX-License-Identifier: MIT
#ifndef WMAIN_H
#define WMAIN_H

#include "app/wmainform.h"
#include "entry/entrycheck.h"
#include "entry/entryrun.h"
#include "launch/shellexe.h"
#include "settings/settings.h"
#include "wordfinder/anagramfinder.h"

#include <QTimer>
#include <QWidget>

// The program's one window: its form's controls, the events they raise, the store behind the
// five detail boxes, the run and the offline answers.
class wMain : public QWidget, private wMainForm
{
    Q_OBJECT

public:
    // Without a builder, the offline anagrams come from the word list named in the settings.
    explicit wMain(AnagramFinder::Builder buildAnagramIndex = {}, QWidget *parent = nullptr);

    // Writes the status line, its caption and its tooltip: the one writer of labStatus.
    void SetStatus(const QString &text);

    // Once the window is closed: waits, running the event loop, until the changes handed to the
    // store are saved or their save has failed, 10 s at most (see Settings::finishSaving).
    Settings::SavingEnd finishSaving();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createEntryRun();
    void connectEvents();

    QLineEdit *detailBox(Persisted value) const;
    // The five boxes' texts as they stand.
    EntryDetails entryDetails() const;
    void loadSettings();

    // The event table: one handler per event.
    void wordKeyReleased(int key);
    void findWordClicked();
    void enterClicked();
    void runStarted();
    void runEnded(EntryRun::End end);
    void persistedBoxChanged(Persisted value, const QString &text);
    void settingsNotSaved(const StoreFailure &failure);
    void aboutClicked();
    void answerTaken(const QString &answer);

    void showEntryProblem(const EntryProblem &problem);
    // While a run is under way: above other windows, where the platform lets a program ask.
    void keepAboveOthers(bool above);

    Settings settings;
    Addresses addresses;
    // The box telling of a failed save is open.
    bool settingsNotSavedShown = false;

    EntryRun *run = nullptr;
    QTimer stayAboveAfterRun{this}; // above others until its timeout, once a run has completed
};

#endif // WMAIN_H
