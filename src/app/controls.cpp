// SPDX-License-Identifier: MIT
#include "controls.h"

#include "common/buildconfig.h"

#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <limits>

using namespace Qt::StringLiterals;

// Debian ships Tahoma with Wine's fonts, which fontconfig does not list: the face is loaded from
// there when needed.
QFont interfaceFont()
{
    static const bool tahomaAvailable = [] {
        if (QFontDatabase::families().contains(u"Tahoma"))
            return true;
        const QString folder = buildconfig::tahomaFolder.toString();
        if (folder.isEmpty())
            return false;
        const int regular = QFontDatabase::addApplicationFont(folder + u"/tahoma.ttf");
        QFontDatabase::addApplicationFont(folder + u"/tahomabd.ttf");
        return regular >= 0;
    }();
    QFont font(tahomaAvailable ? u"Tahoma"_s : QString());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    return font;
}

void makeBold(QWidget *widget)
{
    QFont font = widget->font();
    font.setWeight(QFont::Bold);
    widget->setFont(font);
}

namespace {

// Marks a window for frameAccessible().
constexpr char readAsFrameProperty[] = "cluewickReadAsFrame";

// The name of one of a group of like controls, told apart by an index: "labInfo(3)".
QString indexedName(QStringView group, int index)
{
    return group + u'(' + QString::number(index) + u')';
}

} // namespace

namespace {

// The windows given to readAsFrame(), by the class the window is of.
QAccessibleInterface *frameAccessible(const QString &className, QObject *object)
{
    if (!object->isWidgetType() || className != QLatin1StringView(object->metaObject()->className())
        || !object->property(readAsFrameProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

} // namespace

void readAsFrame(QWidget *window)
{
    static const bool installed = [] {
        QAccessible::installFactory(frameAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(readAsFrameProperty, true);
}

QGroupBox *createFrame(QWidget *window, int index, const QRect &geometry, const QString &accessibleName)
{
    auto *frame = new QGroupBox(window);
    frame->setObjectName(indexedName(u"fraInfo", index));
    frame->setAccessibleName(accessibleName);
    frame->setGeometry(geometry);
    return frame;
}

QLineEdit *createTextBox(QWidget *container, const QString &name, const QRect &geometry, const QString &toolTip,
                         Qt::Alignment alignment)
{
    auto *box = new QLineEdit(container);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setToolTip(toolTip);
    box->setAlignment(alignment | Qt::AlignVCenter);
    // No length limit: Qt's default of 32767 characters would cut a longer stored text.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

namespace {

// Pressed by Return, keypad Enter or Space, but only while it has the focus: the window has no
// default button. The press counts when the key goes down, once however long it is held. X11
// repeats a held key as a release and a press sent together, which Qt tells as a repeat only
// when it finds the press already queued behind the release: on a loaded machine, or with an
// X server that stamps both with time 0 (Xvfb's XTest), it may not. A press that follows its
// key's release more closely than a finger can is taken for such a repeat.
class CommandButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!isPressKey(event)) {
            QPushButton::keyPressEvent(event);
            return;
        }
        const bool repeat = event->isAutoRepeat()
            || (sinceRelease.isValid() && sinceRelease.elapsed() < closestPressAfterRelease.count());
        if (!repeat)
            click();
        event->accept();
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!isPressKey(event)) {
            QPushButton::keyReleaseEvent(event);
            return;
        }
        sinceRelease.start();
        event->accept();
    }

private:
    static bool isPressKey(const QKeyEvent *event)
    {
        return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    }

    // A key let go and pressed again by a finger is up for tens of milliseconds.
    static constexpr std::chrono::milliseconds closestPressAfterRelease{10};
    QElapsedTimer sinceRelease; // since the last release of one of the keys
};

} // namespace

QPushButton *createButton(QWidget *container, const QString &name, const QRect &geometry, const QString &caption,
                          const QString &toolTip)
{
    auto *button = new CommandButton(caption, container);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setToolTip(toolTip);
    button->setAutoDefault(false);
    return button;
}

QLabel *createInstruction(QWidget *container, int index, const QRect &geometry, const QString &text)
{
    auto *label = new QLabel(text, container);
    label->setObjectName(indexedName(u"labInfo", index));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

QLabel *createFittedLabel(QWidget *container, const QString &name, const QPoint &topLeft, const QString &text)
{
    auto *label = new QLabel(text, container);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(topLeft);
    label->adjustSize();
    return label;
}

QLabel *createCaption(QWidget *container, int index, const QPoint &topLeft, const QString &text, QLineEdit *box)
{
    auto *label = createFittedLabel(container, indexedName(u"labInfo", index), topLeft, text);
    makeBold(label);
    label->adjustSize();
    label->setBuddy(box);
    return label;
}

QLabel *createCaptionEndingAt(QWidget *container, int index, int rightEdge, int top, const QString &text,
                              QLineEdit *box)
{
    auto *label = createCaption(container, index, QPoint(0, top), text, box);
    label->move(rightEdge - label->width(), top);
    return label;
}

// Larger sizes come to desktops from the installed icon theme: given to the window, they would be
// decoded at every start and sent to the window manager, which reads them before it maps the
// window. Each is read as the PNG it is, so that no other image format's plugin is loaded.
QIcon applicationIcon()
{
    QIcon icon;
    for (const auto *name : {"cluewick-16", "cluewick", "cluewick-48"})
        icon.addPixmap(pngPicture(u":/icons/%1.png"_s.arg(QLatin1StringView(name))));
    return icon;
}

QPixmap pngPicture(const QString &path)
{
    // Given only the format, Qt's reader would still load every image plugin to ask it first.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImageReader(&reader);
}

QLabel *createImage(QWidget *container, int index)
{
    auto *image = new QLabel(container);
    image->setObjectName(indexedName(u"imgInfo", index));
    image->setTextFormat(Qt::PlainText);
    image->setGeometry(12, 24, 32, 32);
    image->setToolTip(u"Information.."_s);
    return image;
}
