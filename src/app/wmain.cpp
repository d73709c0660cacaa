// SPDX-License-Identifier: MIT
#include "wmain.h"

#include "app/controls.h"

#include "about/about.h"
#include "common/buildconfig.h"
#include "common/messagebox.h"
#include "wordfinder/anagramquery.h"
#include "wordfinder/answerslist.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

wMain::wMain(AnagramFinder::Builder buildAnagramIndex, QWidget *parent)
    // A fixed size alone still leaves Windows' sizing border: the dialog hint takes it away.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , addresses(settings.addresses())
{
    setObjectName(u"wMain"_s);
    setWindowTitle(u"Cluewick - Viewer Puzzle"_s);
    setWindowIcon(applicationIcon());
    setFont(interfaceFont());
    setFixedSize(345, 468);

    createStepOne();
    createStepTwo();
    createStepThree();
    createBottomRow();
    createEntryRun();
    auto *anagrams = buildAnagramIndex ? new AnagramFinder(std::move(buildAnagramIndex), this)
                                       : new AnagramFinder(settings.wordList(), this);
    answers = new AnswersList(txtWord, anagrams, this);
    setTabCycle();
    connectEvents();
    load();

    txtWord->setFocus();
}

void wMain::createStepOne()
{
    fraInfo[0] = createFrame(this, 0, QRect(3, -3, 340, 137));
    cmdFindWord = createButton(fraInfo[0], u"cmdFindWord"_s, QRect(260, 106, 70, 20),
                               u"Find Word"_s,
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
    // The picture is stored once, here; the load steps copy it into the other two steps.
    imgInfo[0]->setPixmap(QPixmap(u":/icons/information.png"_s));
}

void wMain::createStepTwo()
{
    fraInfo[1] = createFrame(this, 1, QRect(3, 134, 340, 147));
    txtEMail = createTextBox(fraInfo[1], u"txtEMail"_s, QRect(57, 117, 272, 20),
                             u"Enter your email address."_s);
    txtPhone = createTextBox(fraInfo[1], u"txtPhone"_s, QRect(57, 93, 272, 20),
                             u"Enter your phone number - including area code."_s);
    txtName = createTextBox(fraInfo[1], u"txtName"_s, QRect(57, 69, 272, 20),
                            u"Enter your full name."_s);
    // The three captions end at the same right edge, 4 units left of their boxes.
    constexpr int captionRightEdge = 53;
    labInfo[6] = createCaptionEndingAt(fraInfo[1], 6, captionRightEdge, 120, u"Email:"_s, txtEMail);
    labInfo[7] = createCaptionEndingAt(fraInfo[1], 7, captionRightEdge, 95, u"Phone#:"_s, txtPhone);
    labInfo[2] = createCaptionEndingAt(fraInfo[1], 2, captionRightEdge, 71, u"Name:"_s, txtName);
    labInfo[1] = createInstruction(
        fraInfo[1], 1, QRect(58, 19, 268, 43),
        u"Now that you (hopefully) know the word, enter your details below so that Cluewick can "
                       "contact you should you get through to the final round."_s);
    imgInfo[1] = createImage(fraInfo[1], 1);
}

void wMain::createStepThree()
{
    fraInfo[2] = createFrame(this, 2, QRect(3, 281, 340, 159));
    txtEntryDelay = createTextBox(fraInfo[2], u"txtEntryDelay"_s, QRect(203, 129, 127, 19),
                                  u"Pause in seconds between each entry attempt."_s, Qt::AlignHCenter);
    txtEntryDelay->setText(u"5"_s);
    txtTotalEntries = createTextBox(fraInfo[2], u"txtTotalEntries"_s, QRect(203, 106, 127, 19),
                                    u"Total number of entry tries."_s, Qt::AlignHCenter);
    txtTotalEntries->setText(u"15"_s);
    labInfo[5] = createCaption(fraInfo[2], 5, QPoint(58, 132), u"Delay between entries:"_s, txtEntryDelay);
    labInfo[4] = createCaption(fraInfo[2], 4, QPoint(58, 108), u"Total number of entries:"_s,
                               txtTotalEntries);
    labInfo[3] = createInstruction(
        fraInfo[2], 3, QRect(58, 19, 268, 81),
        u"This step is optional. What it lets you do is configure how often and how many times you are "
                       "entered into the competition. It is recommended that you leave the settings as-is, hit the "
                       "Enter button and when the process has completed, check your email. If you're not through, "
                       "then hit Enter again. Repeat until through. :)"_s);
    imgInfo[2] = createImage(fraInfo[2], 2);
}

void wMain::createBottomRow()
{
    cmdAbout = createButton(this, u"cmdAbout"_s, QRect(234, 444, 15, 20), u"?"_s);
    // A screen reader would read "?" as "question mark".
    cmdAbout->setAccessibleName(u"About"_s);
    cmdEnter = createButton(this, u"cmdEnter"_s, QRect(249, 444, 93, 20), u"Enter"_s,
                            u"Click to enter the competition - check your email!"_s);
    makeBold(cmdEnter);
    labStatus = createFittedLabel(this, u"labStatus"_s, QPoint(6, 447),
                                  u"Please follow the steps above..."_s);
    labStatus->setToolTip(u"Status.."_s);
    // Below the buttons, so a long status text never covers "Enter" or takes its clicks.
    labStatus->lower();
}

// Each entry is built from the details as they stand at its tick, against the total as it
// stands then.
void wMain::createEntryRun()
{
    const auto detailsNow = [this] {
        return EntryDetailsNow{txtName->text(), txtPhone->text(), txtEMail->text(), txtTotalEntries->text()};
    };
    run = new EntryRun(addresses.entryServer, detailsNow, ShellExe, this);
}

void wMain::setTabCycle()
{
    const std::array<QWidget *, 9> cycle{txtWord, cmdFindWord, txtName, txtPhone, txtEMail,
                                         cmdEnter, txtTotalEntries, txtEntryDelay, cmdAbout};
    for (size_t i = 1; i < cycle.size(); ++i)
        QWidget::setTabOrder(cycle[i - 1], cycle[i]);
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
    connect(run, &EntryRun::statusChanged, this, &wMain::SetStatus);
    for (const Persisted value : persistedLoadOrder)
        connect(detailBox(&DetailBox::stored, value), &QLineEdit::textChanged, this,
                [this, value](const QString &text) { persistedBoxChanged(value, text); });
    connect(&settings, &Settings::syncFailed, this, &wMain::settingsNotSaved);
}

void wMain::load()
{
    imgInfo[1]->setPixmap(imgInfo[0]->pixmap());
    imgInfo[2]->setPixmap(imgInfo[0]->pixmap());
    loadSettings();
}

std::array<wMain::DetailBox, 5> wMain::detailBoxes() const
{
    return {{
        {txtName, EntryField::Name, Persisted::Name},
        {txtPhone, EntryField::Phone, Persisted::Phone},
        {txtEMail, EntryField::EMail, Persisted::EMail},
        {txtTotalEntries, EntryField::TotalEntries, Persisted::TotalEntries},
        {txtEntryDelay, EntryField::EntryDelay, Persisted::EntryDelay},
    }};
}

template<typename Name>
QLineEdit *wMain::detailBox(Name DetailBox::*by, Name name) const
{
    for (const DetailBox &detail : detailBoxes()) {
        if (detail.*by == name)
            return detail.box;
    }
    Q_UNREACHABLE();
    return nullptr;
}

// Each box's change handler writes the text loaded back to the store. The two run settings'
// boxes start with their texts when missing, so a first start writes neither.
void wMain::loadSettings()
{
    for (const Persisted value : persistedLoadOrder)
        detailBox(&DetailBox::stored, value)->setText(settings.read(value));
}

void wMain::SetStatus(const QString &text)
{
    labStatus->setText(text);
    labStatus->adjustSize();
    // A tooltip that looks like markup would be rendered as such: show it as the plain text it is.
    labStatus->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text);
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

void wMain::wordKeyReleased(int key)
{
    // First, so that Return, which moves the focus away, hides the list again.
    answers->letterKeyReleased(key);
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
    const QString name = txtName->text();
    const QString phone = txtPhone->text();
    const QString eMail = txtEMail->text();
    const QString totalEntries = txtTotalEntries->text();
    const QString entryDelay = txtEntryDelay->text();
    const EntryVerdict verdict = checkEntryDetails({name, phone, eMail, totalEntries, entryDelay});
    if (const auto *problem = std::get_if<EntryProblem>(&verdict))
        showEntryProblem(*problem);
    else
        run->start(std::get<EntryStart>(verdict).intervalMs);
}

void wMain::showEntryProblem(const EntryProblem &problem)
{
    QLineEdit *box = detailBox(&DetailBox::field, problem.field);
    if (problem.focusBeforeBox)
        box->setFocus();
    showMessage(this, QMessageBox::Warning, problem.title, problem.prompt);
    if (!problem.focusBeforeBox)
        box->setFocus();
}

void wMain::runStarted()
{
    cmdEnter->setText(u"Stop!"_s);
}

void wMain::runEnded(EntryRun::End end)
{
    cmdEnter->setText(u"Enter"_s);
    if (end == EntryRun::End::Completed) {
        txtWord->setFocus();
        txtWord->selectAll();
    }
}

void wMain::persistedBoxChanged(Persisted value, const QString &text)
{
    if (!settings.write(value, text))
        settingsNotSaved();
}

// A write refused, or one that could not be put on disk later.
void wMain::settingsNotSaved()
{
    if (settingsNotSavedShown)
        return;
    settingsNotSavedShown = true;
    // Told once the current event is handled: a failure while loading comes before the window
    // is shown, and a box over a window not yet there would hold up the start.
    QTimer::singleShot(0, this, [this] {
        showMessage(this, QMessageBox::Warning, u"Settings not saved.."_s,
                    u"Your details cannot be saved, so they will not be there at the next start."_s);
    });
}

void wMain::aboutClicked()
{
    if (showMessage(this, QMessageBox::Question, aboutTitle(buildconfig::versionMinor), aboutPrompt(addresses.homePage),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    showMinimized();
    ShellExe(addresses.homePage, winId(), ShowState::Normal);
}
