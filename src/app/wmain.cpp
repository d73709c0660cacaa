// SPDX-License-Identifier: MIT
#include "wmain.h"

#include "about/about.h"
#include "common/buildconfig.h"
#include "common/messagebox.h"
#include "wordfinder/anagramquery.h"
#include "wordfinder/answerslist.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QWindow>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Closing waits this long at most for the store's thread: one wait for the store's lock (5 s)
// and a save on a slow disk, with room to spare.
constexpr auto longestSavingAtExit = 10s;
// A completed run keeps the window above its last entry's browser one entry delay at most this
// long: a browser shows its window within seconds.
constexpr std::chrono::milliseconds longestAboveAfterRun = 10s;

// What the viewer can do about a save that failed: where the store is, and why.
QString notSavedText(const StoreFailure &failure)
{
    QString cause;
    switch (failure.cause) {
    case StoreFailure::Cause::DiskFull:
        cause = u"The disk is full."_s;
        break;
    case StoreFailure::Cause::NotWritable:
        cause = u"Its folder or the file itself cannot be written."_s;
        break;
    case StoreFailure::Cause::LockNotTaken:
        cause = u"Another copy of Cluewick has held it for %1 s."_s.arg(
            std::chrono::duration_cast<std::chrono::seconds>(storeLockWait).count());
        break;
    case StoreFailure::Cause::Other:
        cause = failure.systemText.isEmpty() ? u"The system gave no reason."_s : failure.systemText + u'.';
        break;
    }
    return u"Your details cannot be saved in\n%1\n%2\nThey will not be there at the next start."_s.arg(failure.file,
                                                                                                       cause);
}

} // namespace

wMain::wMain(AnagramFinder::Builder buildAnagramIndex, QWidget *parent)
    : QWidget(parent)
    , addresses(settings.addresses())
{
    setupForm(this);
    createEntryRun();
    auto *anagrams = buildAnagramIndex ? new AnagramFinder(std::move(buildAnagramIndex), this)
                                       : new AnagramFinder(settings.wordList(), this);
    // The window owns it, as it owns its controls.
    auto *answers = new AnswersList(txtWord, anagrams, this);
    connect(answers, &AnswersList::answerTaken, this, &wMain::answerTaken);
    connectEvents();
    loadSettings();
}

// Each entry is built from the details as they stand at its tick, against the total as it
// stands then.
void wMain::createEntryRun()
{
    const auto details = [this] { return entryDetails(); };
    run = new EntryRun(addresses.entryServer, details, ShellExe, this);
    stayAboveAfterRun.setObjectName(u"tmrStayAbove"_s);
    stayAboveAfterRun.setSingleShot(true);
}

// The event table: which handler each event of the window reaches.
void wMain::connectEvents()
{
    txtWord->installEventFilter(this); // its key releases: wordKeyReleased
    connect(cmdFindWord, &QPushButton::clicked, this, &wMain::findWordClicked);
    connect(cmdEnter, &QPushButton::clicked, this, &wMain::enterClicked);
    connect(cmdAbout, &QPushButton::clicked, this, &wMain::aboutClicked);
    connect(run, &EntryRun::started, this, &wMain::runStarted);
    connect(run, &EntryRun::ended, this, &wMain::runEnded);
    connect(&stayAboveAfterRun, &QTimer::timeout, this, [this] { keepAboveOthers(false); });
    connect(run, &EntryRun::statusChanged, this, &wMain::SetStatus);
    for (const Persisted value : persistedLoadOrder)
        connect(detailBox(value), &QLineEdit::textChanged, this,
                [this, value](const QString &text) { persistedBoxChanged(value, text); });
    connect(&settings, &Settings::notSaved, this, &wMain::settingsNotSaved);
}

QLineEdit *wMain::detailBox(Persisted value) const
{
    switch (value) {
    case Persisted::Name:
        return txtName;
    case Persisted::Phone:
        return txtPhone;
    case Persisted::EMail:
        return txtEMail;
    case Persisted::TotalEntries:
        return txtTotalEntries;
    case Persisted::EntryDelay:
        return txtEntryDelay;
    }
    Q_UNREACHABLE();
    return nullptr;
}

EntryDetails wMain::entryDetails() const
{
    return {txtName->text(), txtPhone->text(), txtEMail->text(), txtTotalEntries->text(), txtEntryDelay->text()};
}

// Each box's change handler writes the text loaded back to the store. The two run settings'
// boxes start with their texts when missing, so a first start writes neither.
void wMain::loadSettings()
{
    for (const Persisted value : persistedLoadOrder)
        detailBox(value)->setText(settings.read(value));
}

void wMain::SetStatus(const QString &text)
{
    labStatus->setText(text);
    labStatus->adjustSize();
    // A tooltip that looks like markup would be rendered as such: show it as the plain text it is.
    labStatus->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text);
    // The label tells a screen reader of its new name; where Qt can, the text is also said
    // aloud, as a status line out of the focus is not.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (!text.isEmpty()) {
        QAccessibleAnnouncementEvent announcement(labStatus, text);
        QAccessible::updateAccessibility(&announcement);
    }
#endif
}

bool wMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtWord && event->type() == QEvent::KeyRelease) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Holding a key down repeats its press, not its release.
        if (!keyEvent->isAutoRepeat())
            wordKeyReleased(keyEvent->key());
    }
    return QWidget::eventFilter(watched, event);
}

// The window's size is fixed, and asked of the desktop as its least and greatest. Under Wayland,
// Qt 6.8 takes the size a compositor offers even past the greatest (Qt 6.4 kept within it),
// which would leave the form in a corner of an empty window: the window goes back to its size.
void wMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->size() != maximumSize())
        resize(maximumSize());
}

void wMain::wordKeyReleased(int key)
{
    if (txtWord->text().isEmpty()) {
        cmdFindWord->setEnabled(false);
        return;
    }
    cmdFindWord->setEnabled(true);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        cmdEnter->setFocus();
        findWordClicked();
    }
}

void wMain::findWordClicked()
{
    SetStatus(u"Checking word.."_s);
    ShellExe(anagramQueryAddress(txtWord->text(), addresses.anagramService, addresses.homePage), winId(),
             ShowState::Normal);
    SetStatus(u"Locate the word in the browser window."_s);
}

void wMain::enterClicked()
{
    if (run->isRunning()) {
        run->stop();
        return;
    }
    const EntryVerdict verdict = checkEntryDetails(entryDetails());
    if (const auto *problem = std::get_if<EntryProblem>(&verdict))
        showEntryProblem(*problem);
    else
        run->start(std::get<EntryStart>(verdict).intervalMs);
}

void wMain::showEntryProblem(const EntryProblem &problem)
{
    QLineEdit *box = detailBox(problem.field);
    if (problem.focusBeforeBox)
        box->setFocus();
    showMessage(this, QMessageBox::Warning, problem.title, problem.prompt);
    if (!problem.focusBeforeBox)
        box->setFocus();
}

void wMain::runStarted()
{
    cmdEnter->setText(u"Stop!"_s);
    stayAboveAfterRun.stop();
    keepAboveOthers(true);
}

// The last entry's browser comes up after the run has completed: the window stays above it for
// as long as each entry's browser had before the next, so that "Complete..." is seen. A viewer
// who stopped the run is looking already.
void wMain::runEnded(EntryRun::End end)
{
    if (end == EntryRun::End::Completed)
        stayAboveAfterRun.start(std::min(std::chrono::milliseconds(run->intervalMs()), longestAboveAfterRun));
    else
        keepAboveOthers(false);
    cmdEnter->setText(u"Enter"_s);
    if (end == EntryRun::End::Completed) {
        txtWord->setFocus();
        txtWord->selectAll();
    }
}

// So that the status line and "Stop!" stay in view while each entry brings the browser to the
// front. X11 lets a program ask this of the window manager; a Wayland compositor offers no such
// request and Qt drops it; on Windows the entries open minimised, and the window is left as it is.
void wMain::keepAboveOthers(bool above)
{
#ifndef Q_OS_WIN
    if (QWindow *handle = windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, above);
#else
    Q_UNUSED(above);
#endif
}

void wMain::persistedBoxChanged(Persisted value, const QString &text)
{
    settings.write(value, text);
}

Settings::SavingEnd wMain::finishSaving()
{
    return settings.finishSaving(longestSavingAtExit);
}

// A save that failed, told from the store's thread: once, and again once a save has gone in
// since. A failure told while its box is still open adds no second box.
void wMain::settingsNotSaved(const StoreFailure &failure)
{
    if (settingsNotSavedShown)
        return;
    const QScopedValueRollback shown(settingsNotSavedShown, true);
    showMessage(this, QMessageBox::Warning, u"Settings not saved.."_s, notSavedText(failure));
}

void wMain::answerTaken(const QString &answer)
{
    SetStatus(u'"' + answer + u"\" copied."_s);
}

void wMain::aboutClicked()
{
    if (showMessage(this, QMessageBox::Question, aboutTitle(buildconfig::versionMajor, buildconfig::versionMinor),
                    aboutPrompt(addresses.homePage), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    showMinimized();
    ShellExe(addresses.homePage, winId(), ShowState::Normal);
}
