/*
 * Runs a Qt Designer form as a modal dialog and passes its events to a receiver. Loading builds
 * the dialog, binds the control exchange to it and connects the buttons; exec then runs the event
 * loop with a periodic timer. Clicks and timer ticks meet in deliver, which hands the receiver the
 * exchange through which it reads and changes the widgets. A load must succeed before exec or the
 * exchange can be used, and each load discards the previous form. The factory at the end wraps all
 * this for callers without Qt types.
 */
#include "hostkit/qt/qt_gui_service.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtUiTools/QUiLoader>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <cstdlib>
#include <iostream>

#include "hostkit/codes.h"
#include "hostkit/headless_gui.h"
#include "hostkit/qt/qt_gui.h"

namespace hostkit {

// ---- Control exchange

void QtFormExchange::attach(QWidget* formRoot, std::string formName)
{
    // A QPointer, so it turns null by itself when the form is deleted, and later calls are refused
    // instead of touching a dead widget.
    root = formRoot;
    form = std::move(formName);
    // Starts afresh for each form, so a name missing from the next one is reported again.
    reported.clear();
}

void QtFormExchange::refuse(const char* controlName, const char* operation)
{
    const std::string name = controlName ? controlName : "(null)";
    // Keyed by name alone: once setText on a missing "x" is reported, setEnabled on "x" stays
    // silent too. A receiver that repeats a call on every timer event thus writes one line, not
    // one a second.
    if (!reported.insert(name).second)
        return;
    std::cerr << "GUI: form " << form << ": " << operation << " on \"" << name
              << "\" ignored (no such control of a fitting kind)\n";
}

QWidget* QtFormExchange::widget(const char* controlName)
{
    // An empty name is stopped here because it would otherwise match a root that has no object
    // name.
    if (!root || !controlName || !*controlName)
        return nullptr;
    const QString name = QString::fromUtf8(controlName);
    // findChild searches descendants only, so the root is compared separately.
    if (root->objectName() == name)
        return root;
    return root->findChild<QWidget*>(name);
}

int QtFormExchange::setText(const char* controlName, const char* text)
{
    const QString value = QString::fromUtf8(text ? text : "");
    QWidget* target = widget(controlName);
    // qobject_cast of null gives null, so a missing control and one of the wrong kind both reach
    // the last branch, where `target` tells them apart. QAbstractButton also covers check boxes
    // and radio buttons.
    if (auto* label = qobject_cast<QLabel*>(target)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setText(value);
    } else if (auto* line = qobject_cast<QLineEdit*>(target)) {
        line->setText(value);
    } else {
        refuse(controlName, "set text");
        return target ? HostCode::BadArgument : HostCode::UnknownControl;
    }
    return HostCode::Ok;
}

int QtFormExchange::setEnabled(const char* controlName, const bool& enabled)
{
    // Every widget can be enabled or disabled, so only a missing name is refused. Disabling a
    // container such as a group box disables its children as well.
    QWidget* target = widget(controlName);
    if (!target) {
        refuse(controlName, "set enabled");
        return HostCode::UnknownControl;
    }
    target->setEnabled(enabled);
    return HostCode::Ok;
}

// A position outside the list leaves no entry selected, as QComboBox does.
int QtFormExchange::setCurrentIndex(const char* controlName, const int& position)
{
    QWidget* target = widget(controlName);
    auto* list = qobject_cast<QComboBox*>(target);
    if (!list) {
        refuse(controlName, "set current index");
        return target ? HostCode::BadArgument : HostCode::UnknownControl;
    }
    // With three entries, position 2 selects the last one, while 3 and -5 both become -1.
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
    return HostCode::Ok;
}

int QtFormExchange::currentIndex(const char* controlName)
{
    auto* list = qobject_cast<QComboBox*>(widget(controlName));
    if (!list) {
        refuse(controlName, "current index");
        // The same value as for a list with nothing selected; only the stderr line shows the
        // difference.
        return -1;
    }
    return list->currentIndex();
}

int QtFormExchange::setChecked(const char* controlName, const int& state)
{
    QWidget* target = widget(controlName);
    auto* box = qobject_cast<QAbstractButton*>(target);
    // An ordinary push button is a QAbstractButton too, but Qt ignores setChecked on it, so it is
    // refused rather than reported as done.
    if (!box || !box->isCheckable()) {
        refuse(controlName, "set checked");
        return target ? HostCode::BadArgument : HostCode::UnknownControl;
    }
    box->setChecked(state != 0);
    return HostCode::Ok;
}

int QtFormExchange::isChecked(const char* controlName)
{
    auto* box = qobject_cast<QAbstractButton*>(widget(controlName));
    if (!box || !box->isCheckable()) {
        refuse(controlName, "checked");
        // Also the answer for an unchecked box, so callers cannot tell a refusal from the value.
        return 0;
    }
    return box->isChecked() ? 1 : 0;
}

int QtFormExchange::messageBox(const char* title, const char* message)
{
    const std::string heading = title ? title : "";
    const std::string text = message ? message : "";
    // With a sink the call returns at once. Without one, the box below blocks in its own event
    // loop until the user closes it, and events arriving meanwhile are dropped by deliver.
    if (messageSink) {
        messageSink(heading, text);
        return HostCode::Ok;
    }
    QMessageBox::information(root, QString::fromUtf8(heading.c_str()),
                             QString::fromUtf8(text.c_str()));
    return HostCode::Ok;
}

// ---- GUI service

QtGuiService::QtGuiService(std::string formFolder, X2GUIEventInterface* eventReceiver,
                           QtGuiOptions options)
    : folder(std::move(formFolder)), events(eventReceiver), opts(std::move(options))
{
    // attach does not touch the sink, so setting it once serves every form loaded later.
    formExchange.messageSink = opts.messageSink;
}

QtGuiService::~QtGuiService()
{
    // Qt widgets must not outlive the QApplication, hence this order.
    form.reset();
    ownedApp.reset();
}

bool QtGuiService::ensureApplication()
{
    if (QCoreApplication::instance()) {
        // An application made elsewhere is used but not owned. One without widget support is
        // refused here, since creating a widget under it would abort the process.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            problem = "the running Qt application cannot show widgets";
            return false;
        }
        return true;
    }
    std::string why;
    if (!qtGuiUsable(why)) {
        problem = why;
        return false;
    }
    // QApplication keeps references to these for its whole life.
    static int argc = 1;
    static char name[] = "onstep-mount";
    static char* argv[] = {name, nullptr};
    ownedApp = std::make_unique<QApplication>(argc, argv);
    return true;
}

int QtGuiService::loadUserInterface(const char* formFileName, const int& /*deviceType*/,
                                    const int& /*instanceIndex*/)
{
    // The old form goes before anything is checked, so after a failed load exchange() gives null
    // and exec() FormNotLoaded, never the previous dialog.
    form.reset();
    formExchange.attach(nullptr, "");
    problem.clear();
    if (!formFileName || !*formFileName) {
        problem = "no form file named";
        std::cerr << "GUI: " << problem << '\n';
        return HostCode::FormNotLoaded;
    }
    if (!ensureApplication()) {
        std::cerr << "GUI: " << problem << '\n';
        return HostCode::FormNotLoaded;
    }
    std::string path = formFileName;
    // With folder "/forms", "a.ui" becomes "/forms/a.ui", but "sub/a.ui" is kept and so is
    // relative to the process's working directory.
    if (path.find('/') == std::string::npos && !folder.empty())
        path = folder + "/" + path;

    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        problem = path + ": " + file.errorString().toStdString();
        std::cerr << "GUI: " << problem << '\n';
        return HostCode::FormNotLoaded;
    }
    QUiLoader loader;
    // Icons and other resources named by relative paths are then looked up beside the form, not in
    // the process's working directory.
    loader.setWorkingDirectory(QFileInfo(file).absoluteDir());
    QWidget* loaded = loader.load(&file, nullptr);
    if (!loaded) {
        const QString why = loader.errorString();
        problem = path + ": " + (why.isEmpty() ? std::string("not a form") : why.toStdString());
        std::cerr << "GUI: " << problem << '\n';
        return HostCode::FormNotLoaded;
    }
    auto* asDialog = qobject_cast<QDialog*>(loaded);
    if (!asDialog) {
        // A form whose top level is a plain widget still runs as a dialog.
        asDialog = new QDialog;
        asDialog->setWindowTitle(loaded->windowTitle());
        auto* layout = new QVBoxLayout(asDialog);
        layout->setContentsMargins(0, 0, 0, 0);
        // addWidget makes the dialog the parent of the loaded widget, so deleting the dialog frees
        // both.
        layout->addWidget(loaded);
    }
    form.reset(asDialog);
    // For a wrapped form the root is the new dialog, and the form's own top-level widget is found
    // by name as its child.
    formExchange.attach(form.get(), QFileInfo(file).fileName().toStdString());
    connectButtons();
    return HostCode::Ok;
}

void QtGuiService::connectButtons()
{
    // The search is recursive, so buttons inside group boxes and tabs are included.
    const auto buttons = form->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        // Check boxes and radio buttons send no event; the receiver reads their state through the
        // exchange.
        if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
            continue;
        if (button->objectName().isEmpty())
            continue;
        // The button "pushButtonOK" gives "on_pushButtonOK_clicked".
        const std::string eventName = "on_" + button->objectName().toStdString() + "_clicked";
        // The form as context ends the connection when the form is deleted. Qt calls slots in the
        // order they were connected, so the receiver sees a click before the accept or reject
        // connected below.
        QObject::connect(button, &QAbstractButton::clicked, form.get(),
                         [this, eventName] { deliver(eventName); });
    }
    // The form may say this itself; accepting twice is harmless.
    if (auto* ok = form->findChild<QAbstractButton*>(QStringLiteral("pushButtonOK")))
        QObject::connect(ok, &QAbstractButton::clicked, form.get(), &QDialog::accept);
    if (auto* cancel = form->findChild<QAbstractButton*>(QStringLiteral("pushButtonCancel")))
        QObject::connect(cancel, &QAbstractButton::clicked, form.get(), &QDialog::reject);
}

X2GUIExchangeInterface* QtGuiService::exchange()
{
    // The same object serves one form after another, so a pointer kept across a reload acts on the
    // newest form.
    return form ? &formExchange : nullptr;
}

// An event that arrives while the receiver is still handling one (a message
// box runs its own event loop, so the timer keeps firing) is dropped rather
// than handed over re-entrantly.
void QtGuiService::deliver(const std::string& eventName)
{
    if (!events || !form || delivering)
        return;
    // The destructor clears the flag on every way out; if it stayed set, all later events would be
    // dropped.
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(delivering);
    // Counted before the call, so a receiver's handler already finds its own event included;
    // dropped events are not counted.
    ++delivered;
    events->uiEvent(&formExchange, eventName.c_str());
}

void QtGuiService::tick()
{
    deliver("on_timer");
}

int QtGuiService::exec(bool& pressedOk)
{
    pressedOk = false;
    if (!form)
        return HostCode::FormNotLoaded;
    QTimer timer;
    // An interval of 0 would fire on every pass of the event loop, so zero and negative values
    // fall back to one second.
    timer.setInterval(opts.timerIntervalMs > 0 ? opts.timerIntervalMs : 1000);
    QObject::connect(&timer, &QTimer::timeout, form.get(), [this] { tick(); });
    // Declared after the timer and therefore destroyed before it, so timer() cannot return a
    // pointer to a dead object.
    struct TimerSlot {
        QTimer*& slot;
        TimerSlot(QTimer*& s, QTimer* t) : slot(s) { slot = t; }
        ~TimerSlot() { slot = nullptr; }
    } published(runTimer, &timer);

    if (opts.onShown) {
        // A zero-delay shot waits for the event loop, which form->exec() starts only after showing
        // the dialog.
        QTimer::singleShot(0, form.get(), [this] { opts.onShown(*this); });
    }
    form->setModal(true);
    timer.start();
    const int outcome = form->exec();
    timer.stop();
    // Closing the window counts as rejected. The return code is Ok either way, so callers must
    // read pressedOk.
    pressedOk = outcome == QDialog::Accepted;
    return HostCode::Ok;
}

QDialog* QtGuiService::dialog() const
{
    return form.get();
}

QTimer* QtGuiService::timer() const
{
    return runTimer;
}

QPixmap QtGuiService::grab() const
{
    return form ? form->grab() : QPixmap();
}

// ---- Factory for the command-line host

bool qtGuiUsable(std::string& why)
{
    why.clear();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    if ((platform && *platform) || (x11 && *x11) || (wayland && *wayland))
        return true;
    why = "no display (DISPLAY and WAYLAND_DISPLAY are unset; QT_QPA_PLATFORM=offscreen runs "
          "without one)";
    return false;
}

std::unique_ptr<X2GUIInterface> makeQtGui(const std::string& formFolder,
                                          X2GUIEventInterface* receiver)
{
    QtGuiOptions options;
    // ONSTEP_DIALOG_AUTOCLOSE=accept|reject closes the dialog as soon as it is
    // shown and writes message boxes to stderr: unattended runs and CI.
    const char* autoClose = std::getenv("ONSTEP_DIALOG_AUTOCLOSE");
    if (autoClose && *autoClose) {
        // Only the exact word "accept" accepts; any other non-empty value rejects.
        const bool accept = std::string(autoClose) == "accept";
        // `accept` is captured by value because the function runs long after this one has
        // returned.
        options.onShown = [accept](QtGuiService& gui) {
            if (accept)
                gui.dialog()->accept();
            else
                gui.dialog()->reject();
        };
        options.messageSink = [](const std::string& title, const std::string& text) {
            std::cerr << title << ": " << text << '\n';
        };
    }
    return std::unique_ptr<X2GUIInterface>(new QtGuiService(formFolder, receiver, options));
}

}  // namespace hostkit
