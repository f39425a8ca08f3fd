// The Qt GUI service on its own: loading forms, the control exchange, and the
// events it delivers while the dialog runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/codes.h"
#include "hostkit/qt/qt_gui_service.h"

using hostkit::QtGuiOptions;
using hostkit::QtGuiService;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Holds one control of each kind the exchange tests address. Tests look controls up by these
// names, and click events are named after them, as in "on_button_clicked", so renaming a control
// breaks both. The list has exactly three entries, so 0 to 2 are its valid indexes, and "button"
// is deliberately left uncheckable for the test of refused calls.
const char* const SmallForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Small</class>
 <widget class="QDialog" name="Small">
  <property name="windowTitle"><string>Small form</string></property>
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QLabel" name="label"><property name="text"><string>L</string></property></widget></item>
   <item><widget class="QLineEdit" name="line"/></item>
   <item><widget class="QPushButton" name="button"><property name="text"><string>B</string></property></widget></item>
   <item><widget class="QComboBox" name="combo">
     <item><property name="text"><string>a</string></property></item>
     <item><property name="text"><string>b</string></property></item>
     <item><property name="text"><string>c</string></property></item>
   </widget></item>
   <item><widget class="QCheckBox" name="check"/></item>
   <item><widget class="QPushButton" name="pushButtonOK"/></item>
   <item><widget class="QPushButton" name="pushButtonCancel"/></item>
  </layout>
 </widget>
</ui>
)";

// A form whose top level is a plain widget, not a dialog.
const char* const PlainWidgetForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Plain</class>
 <widget class="QWidget" name="Plain">
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QLabel" name="label"/></item>
  </layout>
 </widget>
</ui>
)";

// Keeps what it was told in three parallel vectors: entries with the same index belong to the same
// event. A test can also hook in through onEvent to act from inside the delivery, as a driver
// would.
class Receiver final : public X2GUIEventInterface {
public:
    // The event is recorded before onEvent runs, so a callback that looks at names.size() already
    // counts the event it is handling.
    void uiEvent(X2GUIExchangeInterface* exchange, const char* eventName) override
    {
        names.emplace_back(eventName);
        threads.push_back(std::this_thread::get_id());
        exchanges.push_back(exchange);
        // An empty std::function throws when called, so tests that only want the record can leave
        // onEvent unset.
        if (onEvent)
            onEvent(exchange, eventName);
    }
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;
    std::vector<X2GUIExchangeInterface*> exchanges;
    std::function<void(X2GUIExchangeInterface*, const std::string&)> onEvent;
};

// Each test gets a new fixture object and so an empty Receiver. The form folder carries the
// process id, which keeps test processes running side by side apart; tests within one process
// reuse the same name one after another, which is why TearDown removes it.
class QtGuiServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = QDir::tempPath().toStdString() + "/qtgui_forms_" +
                 std::to_string(QCoreApplication::applicationPid());
        QDir().mkpath(QString::fromStdString(folder));
        write("Small.ui", SmallForm);
    }
    void TearDown() override { QDir(QString::fromStdString(folder)).removeRecursively(); }

    void write(const std::string& name, const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a test asks the service to load the form.
        std::ofstream(folder + "/" + name) << text;
    }

    // Runs the loaded form with `script` once it is shown; a run that does not
    // end within 5 s is rejected and fails the test.
    bool run(QtGuiService& gui, int& code)
    {
        // The return value is the service's own pressedOk answer, while its result code goes out
        // through `code`. The form must already be loaded, because the guard uses gui.dialog().
        bool pressedOk = false;
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        // The lambda refers to locals of this function. The guard is declared after them and so
        // destroyed first, together with its connection, and a late timeout cannot reach variables
        // that are gone.
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            gui.dialog()->reject();
        });
        // Started before exec(), which blocks until the dialog ends; the guard fires from the
        // event loop that exec() runs.
        guard.start(5000);
        code = gui.exec(pressedOk);
        EXPECT_FALSE(timedOut) << "the dialog was still open after 5 s";
        return pressedOk;
    }

    std::string folder;
    Receiver receiver;
};

TEST_F(QtGuiServiceTest, FormsThatCannotBeLoadedGiveACodeAndNoControls)
{
    write("garbage.ui", "this is not a form <<<");
    write("empty.ui", "");
    write("notform.ui", "<?xml version=\"1.0\"?><html><body/></html>");
    // A file that does not exist, text that is not XML, a file without content, well-formed XML
    // that is no form, and a name that names no form.
    struct Case {
        const char* file;
    } cases[] = {{"missing.ui"}, {"garbage.ui"}, {"empty.ui"}, {"notform.ui"}, {""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new service for each case, so that a problem text left by one failure cannot satisfy
        // the check for the next.
        QtGuiService gui(folder, &receiver);
        testing::internal::CaptureStderr();
        EXPECT_EQ(HostCode::FormNotLoaded, gui.loadUserInterface(c.file, 13, 0));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(gui.loadProblem().empty());
        EXPECT_THAT(said, HasSubstr("GUI:"));
        EXPECT_EQ(nullptr, gui.exchange());
        EXPECT_EQ(nullptr, gui.dialog());
        // Starts as true so that the check below proves exec() writes the flag even when there is
        // nothing to run.
        bool pressedOk = true;
        EXPECT_EQ(HostCode::FormNotLoaded, gui.exec(pressedOk));
        EXPECT_FALSE(pressedOk);
    }
}

TEST_F(QtGuiServiceTest, ReadsTheFormFromItsFolderAndAFailedReloadDropsTheOldForm)
{
    QtGuiService gui(folder, &receiver);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    ASSERT_NE(nullptr, gui.dialog());
    EXPECT_EQ("Small form", gui.dialog()->windowTitle().toStdString());
    EXPECT_TRUE(gui.loadProblem().empty());
    ASSERT_NE(nullptr, gui.exchange());

    // The first load must have succeeded for this to mean anything: it leaves an exchange that the
    // failed reload has to drop. Callers therefore have to ask for exchange() again after every
    // load. Capturing keeps the expected complaint out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_NE(0, gui.loadUserInterface("missing.ui", 13, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, gui.exchange());
}

TEST_F(QtGuiServiceTest, APlainWidgetFormRunsInsideADialog)
{
    write("Plain.ui", PlainWidgetForm);
    QtGuiService gui(folder, &receiver);
    ASSERT_EQ(0, gui.loadUserInterface("Plain.ui", 13, 0));
    ASSERT_NE(nullptr, gui.dialog());
    EXPECT_EQ(0, gui.exchange()->setText("label", "inside"));
    // findChild searches all levels, so the check does not depend on how deep the wrapping dialog
    // holds the form.
    auto* label = gui.dialog()->findChild<QLabel*>("label");
    ASSERT_NE(nullptr, label);
    EXPECT_EQ("inside", label->text().toStdString());
}

TEST_F(QtGuiServiceTest, ExchangeReachesEachKindOfControlByName)
{
    QtGuiService gui(folder, &receiver);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    // Both references are taken after the load and belong to this form; another load would make
    // them stale.
    X2GUIExchangeInterface& x = *gui.exchange();
    QDialog& d = *gui.dialog();

    // One call serves three widget classes; the widgets themselves are read back afterwards, so a
    // success code alone is not enough.
    for (const char* name : {"label", "button", "line"})
        EXPECT_EQ(0, x.setText(name, "Homing done")) << name;
    EXPECT_EQ("Homing done", d.findChild<QLabel*>("label")->text().toStdString());
    EXPECT_EQ("Homing done", d.findChild<QPushButton*>("button")->text().toStdString());
    EXPECT_EQ("Homing done", d.findChild<QLineEdit*>("line")->text().toStdString());

    const bool off = false;
    EXPECT_EQ(0, x.setEnabled("combo", off));
    EXPECT_FALSE(d.findChild<QComboBox*>("combo")->isEnabled());

    auto* combo = d.findChild<QComboBox*>("combo");
    // The list has three entries, so 3 is one past the end: the call still returns 0, but the list
    // is left with no selection and reads -1, as it does after setting -1 itself. The closing 1
    // shows that a list without a selection can be set again.
    struct IndexCase {
        int set;
        int read;
    } indexCases[] = {{2, 2}, {0, 0}, {3, -1}, {-1, -1}, {1, 1}};
    for (const IndexCase& c : indexCases) {
        EXPECT_EQ(0, x.setCurrentIndex("combo", c.set));
        EXPECT_EQ(c.read, x.currentIndex("combo")) << "set " << c.set;
        EXPECT_EQ(c.read, combo->currentIndex());
    }
    // The user's choice is what the exchange reads.
    combo->setCurrentIndex(2);
    EXPECT_EQ(2, x.currentIndex("combo"));

    auto* check = d.findChild<QCheckBox*>("check");
    EXPECT_EQ(0, x.setChecked("check", 1));
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(1, x.isChecked("check"));
    // Changed on the widget behind the exchange's back: the next read must give the widget's
    // state, not the value last set.
    check->setChecked(false);
    EXPECT_EQ(0, x.isChecked("check"));
}

TEST_F(QtGuiServiceTest, ControlsOfTheWrongKindOrMissingAreRefusedAndReportedOnce)
{
    QtGuiService gui(folder, &receiver);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    X2GUIExchangeInterface& x = *gui.exchange();
    auto* label = gui.dialog()->findChild<QLabel*>("label");

    testing::internal::CaptureStderr();
    // The second round repeats every refused call, so a report that was not remembered by name
    // would show up twice in the counts below.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(HostCode::UnknownControl, x.setText("noSuchLabel", "x"));
        EXPECT_EQ(HostCode::UnknownControl, x.setEnabled("noSuchLabel", true));
        // The two getters have no room for an error code, so a missing control reads as "no
        // selection" and "not checked".
        EXPECT_EQ(-1, x.currentIndex("noSuchList"));
        EXPECT_EQ(0, x.isChecked("noSuchBox"));
        // A null name is refused like an unknown one and reported as "(null)".
        EXPECT_EQ(HostCode::UnknownControl, x.setText(nullptr, "x"));
        EXPECT_EQ(HostCode::BadArgument, x.setCurrentIndex("label", 1));
        EXPECT_EQ(HostCode::BadArgument, x.setChecked("label", 1));
        EXPECT_EQ(HostCode::BadArgument, x.setChecked("button", 1));  // not checkable
        EXPECT_EQ(HostCode::BadArgument, x.setText("combo", "x"));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Refused calls naming the label, such as setChecked, must not have altered it.
    EXPECT_EQ("L", label->text().toStdString());
    // Counts how often a text occurs, resuming one character after each hit. The names are
    // searched with their quotes, so "label" cannot match inside a longer name.
    auto count = [&said](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1))
            ++n;
        return n;
    };
    // Once per name, whatever the calls and however often.
    for (const char* name : {"\"noSuchLabel\"", "\"noSuchList\"", "\"noSuchBox\"", "\"(null)\"",
                             "\"label\"", "\"button\"", "\"combo\""})
        EXPECT_EQ(1u, count(name)) << name;
    // Nine refused calls a round on seven different names, since "noSuchLabel" and "label" are
    // each used twice. Two rounds make 18 refusals, but only seven reports.
    EXPECT_EQ(7u, count("ignored"));
    // The one report for a name describes the first refused call, which for "noSuchLabel" was
    // setText and not setEnabled.
    EXPECT_THAT(said, HasSubstr("set text on \"noSuchLabel\""));
}

TEST_F(QtGuiServiceTest, ClicksReachTheReceiverOnTheDialogThreadAndOkIsReported)
{
    QtGuiOptions options;
    // Runs inside exec() once the dialog is up. click() emits its signal before it returns, so the
    // two events arrive in the order of these lines.
    options.onShown = [](QtGuiService& gui) {
        EXPECT_TRUE(gui.dialog()->isVisible());
        EXPECT_TRUE(gui.dialog()->isModal());
        gui.dialog()->findChild<QPushButton*>("button")->click();
        gui.dialog()->findChild<QPushButton*>("pushButtonOK")->click();
    };
    QtGuiService gui(folder, &receiver, options);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    receiver.onEvent = [](X2GUIExchangeInterface* x, const std::string& name) {
        if (name == "on_button_clicked")
            x->setText("label", "clicked");
    };
    int code = -1;
    EXPECT_TRUE(run(gui, code));
    EXPECT_EQ(0, code);
    // The OK button is an event for the receiver as well as the end of the dialog; the receiver
    // hears of it although the dialog is closing.
    EXPECT_THAT(receiver.names, ElementsAre("on_button_clicked", "on_pushButtonOK_clicked"));
    for (std::thread::id id : receiver.threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
    EXPECT_EQ(gui.exchange(), receiver.exchanges.front());
    // After exec() the dialog is hidden but still there, so its controls can be read until the
    // next load or the end of the service.
    EXPECT_EQ("clicked", gui.dialog()->findChild<QLabel*>("label")->text().toStdString());
    EXPECT_FALSE(gui.dialog()->isVisible());
}

TEST_F(QtGuiServiceTest, CancelAndClosingTheWindowAreNotOk)
{
    const std::function<void(QDialog&)> closers[] = {
        [](QDialog& d) { d.findChild<QPushButton*>("pushButtonCancel")->click(); },
        [](QDialog& d) { d.close(); },
    };
    for (const auto& closer : closers) {
        QtGuiOptions options;
        options.onShown = [&closer](QtGuiService& gui) { closer(*gui.dialog()); };
        QtGuiService gui(folder, &receiver, options);
        ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
        int code = -1;
        EXPECT_FALSE(run(gui, code));
        // Leaving without OK is a normal outcome: the code stays 0 and only pressedOk tells the
        // difference.
        EXPECT_EQ(0, code);
    }
}

TEST_F(QtGuiServiceTest, TheTimerTicksEverySecondWhileTheDialogRuns)
{
    QtGuiOptions options;
    int interval = 0;
    bool active = false;
    options.onShown = [&](QtGuiService& gui) {
        // A failed ASSERT leaves only this lambda, so the dialog would stay open until the guard
        // in run() rejects it.
        ASSERT_NE(nullptr, gui.timer());
        // Copied out here because the timer exists only while the dialog runs: timer() is null
        // both before exec() and after it.
        interval = gui.timer()->interval();
        active = gui.timer()->isActive();
        gui.dialog()->accept();
    };
    QtGuiService gui(folder, &receiver, options);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    EXPECT_EQ(nullptr, gui.timer());
    int code = -1;
    run(gui, code);
    EXPECT_EQ(1000, interval);
    EXPECT_TRUE(active);
    EXPECT_EQ(nullptr, gui.timer());
}

TEST_F(QtGuiServiceTest, TimerEventsArriveAsOnTimerOnTheDialogThread)
{
    QtGuiOptions options;
    options.timerIntervalMs = 2;  // a fast timer, so the test waits milliseconds
    QtGuiService gui(folder, &receiver, options);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    receiver.onEvent = [&gui, this](X2GUIExchangeInterface*, const std::string&) {
        // Receiver has already recorded the current event, so this accepts during the third tick.
        // The exact list checked below also shows that no tick is delivered once the dialog has
        // been accepted.
        if (receiver.names.size() == 3)
            gui.dialog()->accept();
    };
    int code = -1;
    // Ending through accept() counts as OK even though no OK button was clicked.
    EXPECT_TRUE(run(gui, code));
    EXPECT_THAT(receiver.names, ElementsAre("on_timer", "on_timer", "on_timer"));
    for (std::thread::id id : receiver.threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
}

// A message box runs its own event loop, in which the timer keeps firing; the
// receiver must not be entered again while it waits for the box.
TEST_F(QtGuiServiceTest, MessageBoxIsModalAndHoldsBackEventsUntilItCloses)
{
    QtGuiOptions options;
    options.timerIntervalMs = 1;
    // The click makes "on_button_clicked" the first event, and its handler opens the box before
    // any tick has reached the receiver.
    options.onShown = [](QtGuiService& gui) {
        gui.dialog()->findChild<QPushButton*>("button")->click();
    };
    QtGuiService gui(folder, &receiver, options);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));

    bool inside = false;
    int reentered = 0;
    int ticksDuringBox = 0;
    std::string boxTitle, boxText;
    receiver.onEvent = [&](X2GUIExchangeInterface* x, const std::string& name) {
        if (inside)
            ++reentered;
        // Any event other than the click ends the dialog. In the expected run that is the first
        // tick delivered after the box has closed, so the run ending at all shows that events
        // resume.
        if (name != "on_button_clicked") {
            gui.dialog()->accept();
            return;
        }
        // Listens to the timer directly, beside the service. Ticks held back from the receiver
        // leave no trace there, so without this count the test could not tell held-back ticks from
        // a timer that had stopped.
        QMetaObject::Connection counting =
            QObject::connect(gui.timer(), &QTimer::timeout, [&] { ++ticksDuringBox; });
        // Close the box once the timer has fired a few times inside it.
        QTimer closer;
        // messageBox() blocks the handler, so the box can only be closed from a timer running in
        // the box's own event loop. Until the box is up the active modal widget may be the dialog;
        // the cast then gives null and the next millisecond tries again.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && ticksDuringBox >= 3) {
                boxTitle = box->windowTitle().toStdString();
                boxText = box->text().toStdString();
                box->accept();
            }
        });
        closer.start(1);
        // Set only around the blocking call, so that an event arriving between these two
        // assignments counts as re-entry.
        inside = true;
        EXPECT_EQ(0, x->messageBox("OnStep Homing", "Error while homing : 6"));
        inside = false;
        QObject::disconnect(counting);
    };
    int code = -1;
    run(gui, code);
    EXPECT_EQ("OnStep Homing", boxTitle);
    EXPECT_EQ("Error while homing : 6", boxText);
    EXPECT_GE(ticksDuringBox, 3);
    EXPECT_EQ(0, reentered);
    // Guards the access to names[1], which would otherwise read past the end if no tick had
    // followed the click.
    ASSERT_GE(receiver.names.size(), 2u);
    EXPECT_EQ("on_timer", receiver.names[1]);
}

TEST_F(QtGuiServiceTest, MessagesGoToTheSinkWhenOneIsSet)
{
    std::vector<std::string> seen;
    QtGuiOptions options;
    options.messageSink = [&seen](const std::string& title, const std::string& text) {
        seen.push_back(title + "|" + text);
    };
    QtGuiService gui(folder, &receiver, options);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    // Neither exec() nor an event loop is running here: with a sink set, the message is handed
    // over and the call returns without waiting for a user.
    EXPECT_EQ(0, gui.exchange()->messageBox("OnStep Parking", "Error while parking : 206"));
    EXPECT_THAT(seen, ElementsAre("OnStep Parking|Error while parking : 206"));
}

TEST_F(QtGuiServiceTest, WithoutAReceiverClicksAreHarmless)
{
    QtGuiOptions options;
    options.onShown = [](QtGuiService& gui) {
        gui.dialog()->findChild<QPushButton*>("button")->click();
        // Calls the timer's work directly, since the one-second timer would not fire in so short a
        // run.
        gui.tick();
        gui.dialog()->findChild<QPushButton*>("pushButtonOK")->click();
    };
    QtGuiService gui(folder, nullptr, options);
    ASSERT_EQ(0, gui.loadUserInterface("Small.ui", 13, 0));
    int code = -1;
    // OK must end the dialog by itself, without depending on a receiver. The count below stays at
    // 0 because events with nobody to take them are not counted as delivered.
    EXPECT_TRUE(run(gui, code));
    EXPECT_EQ(0, gui.eventsDelivered());
}

}  // namespace
