#pragma once
// A GUI service on Qt Widgets: it reads a Qt Designer form with QUiLoader,
// runs it as a modal dialog, maps the control exchange onto the form's
// widgets by object name, and delivers button clicks and a periodic timer to
// the driver's event receiver on the dialog's thread.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "host/gui.h"

class QApplication;
class QDialog;
class QPixmap;
class QTimer;

namespace hostkit {

class QtGuiService;

struct QtGuiOptions {
    // Period of the "on_timer" event while the dialog runs.
    int timerIntervalMs = 1000;
    // Called once inside the modal run, when the dialog is on screen (tests,
    // pictures, unattended runs). It may click buttons and close the dialog.
    std::function<void(QtGuiService&)> onShown;
    // When set, message boxes go here instead of a modal QMessageBox.
    std::function<void(const std::string& title, const std::string& text)> messageSink;
};

// The exchange over one loaded form. A call naming a control the form lacks,
// or one of a kind the call does not fit, is ignored; the name is reported
// once on stderr.
class QtFormExchange final : public X2GUIExchangeInterface {
public:
    int setText(const char* controlName, const char* text) override;
    int setEnabled(const char* controlName, const bool& enabled) override;
    int setCurrentIndex(const char* controlName, const int& position) override;
    int currentIndex(const char* controlName) override;
    int setChecked(const char* controlName, const int& state) override;
    int isChecked(const char* controlName) override;
    int messageBox(const char* title, const char* message) override;

    // The widget of that object name, or null (and reported once).
    QWidget* widget(const char* controlName);

private:
    friend class QtGuiService;
    void attach(QWidget* formRoot, std::string formName);
    void refuse(const char* controlName, const char* operation);

    QPointer<QWidget> root;
    std::string form;
    std::set<std::string> reported;
    std::function<void(const std::string&, const std::string&)> messageSink;
};

class QtGuiService final : public X2GUIInterface {
public:
    // Form files named without a folder are read from formFolder.
    QtGuiService(std::string formFolder, X2GUIEventInterface* eventReceiver,
                 QtGuiOptions options = {});
    ~QtGuiService() override;
    QtGuiService(const QtGuiService&) = delete;
    QtGuiService& operator=(const QtGuiService&) = delete;

    int loadUserInterface(const char* formFileName, const int& deviceType,
                          const int& instanceIndex) override;
    X2GUIExchangeInterface* exchange() override;
    int exec(bool& pressedOk) override;

    // The loaded form as a dialog; null before a form was loaded.
    QDialog* dialog() const;
    // The timer of the running dialog; null outside exec.
    QTimer* timer() const;
    // Delivers one timer event exactly as the timer does.
    void tick();
    // The dialog as drawn now.
    QPixmap grab() const;
    // Why the last load failed; empty after a successful load.
    const std::string& loadProblem() const { return problem; }
    // Events handed to the receiver so far.
    int eventsDelivered() const { return delivered; }

private:
    bool ensureApplication();
    void deliver(const std::string& eventName);
    void connectButtons();

    std::string folder;
    X2GUIEventInterface* events;
    QtGuiOptions opts;
    std::string problem;
    std::unique_ptr<QApplication> ownedApp;  // only when no application existed
    std::unique_ptr<QDialog> form;           // destroyed before ownedApp
    QtFormExchange formExchange;
    QTimer* runTimer = nullptr;
    bool delivering = false;
    int delivered = 0;
};

}  // namespace hostkit
