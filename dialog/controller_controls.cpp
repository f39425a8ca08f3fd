/*
 * Fills the dialog's controller settings from one reading, keeps dependent controls consistent
 * while the user edits, and sends back what differs. show() takes the reading and notes in shown_
 * the list position or tick each control started with. follow() and apply() work from that same
 * reading, so show() has to run first; without a controller both return at once. List controls
 * deal in positions, which itemValues() turns into controller values and positionOf() turns back.
 */
#include "dialog/controller_controls.h"

#include <cstddef>

#include "controller/OnStep.h"
#include "controller/controller_error.h"

namespace dialog {

using namespace settings;

// Indexed by the Setting value, so the rows must stay in the order of that enumeration. The names
// must match the form's controls, and each also yields the name of its note label.
const SettingControl SettingControls[SettingCount] = {
    {"horizonLimit", false}, {"overheadLimit", false}, {"meridianEast", false},
    {"meridianWest", false}, {"autoFlip", true},       {"flipHome", false},
    {"compensation", false}, {"compensationAxes", true}, {"backlashRa", false},
    {"backlashDec", false},
};

namespace {

const char* const LinkFirst = "Link the mount to read and change the controller's settings.";

// Both ends are included when the step lands on `to`: range(0, 120, 5) gives 25 values. The step
// must be positive or the loop would not end.
std::vector<int> range(int from, int to, int step)
{
    std::vector<int> values;
    for (int v = from; v <= to; v += step)
        values.push_back(v);
    return values;
}

// The position of `value` among the items; -1 when it is none of them.
int positionOf(Setting setting, int value)
{
    const std::vector<int> values = itemValues(setting);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == value)
            return static_cast<int>(i);
    return -1;
}

std::string noteName(Setting setting)
{
    return std::string(SettingControls[setting].control) + "Note";
}

std::string generationWord(Generation generation)
{
    switch (generation) {
    case Generation::Current: return "current generation";
    case Generation::Older: return "older generation";
    default: return "generation unknown";
    }
}

}  // namespace

std::string stateLine(int errorState)
{
    // Unread codes are sorted out first, so describe() is asked only about known codes other than
    // None.
    if (!controller_error::known(errorState))
        return "State: not read";
    if (errorState == controller_error::None)
        return "State: OK";
    // "stopped: ..." as the command line says it, begun with a capital.
    std::string words = controller_error::describe(errorState);
    // Overwrites the first character whatever it was, so this relies on a description that is not
    // empty and starts with "s".
    words[0] = 'S';
    return "State: " + words;
}

// Item order is the contract here: a list's position is an index into this vector, so the form's
// items must match it one for one. For the horizon limit, -10 sits at position 20.
std::vector<int> itemValues(Setting setting)
{
    switch (setting) {
    case HorizonLimit: return range(-30, 30, 1);
    case OverheadLimit: return range(60, 90, 1);
    case MeridianEast:
    case MeridianWest: return range(-15 * MinutesPerDegree, 45 * MinutesPerDegree, MinutesPerDegree);
    case FlipHome:
    case Compensation: return range(0, 2, 1);
    case BacklashRa:
    // 25 fine, 16 middle and 10 coarse values make 51 items; position 25 is 150 and position 41 is
    // 900.
    case BacklashDec: {
        // Fine steps where backlash usually lies, coarse ones above.
        std::vector<int> values = range(0, 120, 5);
        for (int v : range(150, 600, 30))
            values.push_back(v);
        for (int v : range(900, 3600, 300))
            values.push_back(v);
        return values;
    }
    default: return range(0, 1, 1);
    }
}

void ControllerControls::show(X2GUIExchangeInterface* form, OnStep* controller)
{
    // The pointer is kept but not owned: the controller must outlive later calls of follow() and
    // apply(), or show() must be called again with null.
    onStep_ = controller;
    // Clears the positions of an earlier run; settings that are unavailable this time stay at -1.
    shown_.fill(-1);
    if (!controller) {
        form->setText("controllerNote", LinkFirst);
        form->setText("controllerState", "");
        for (int i = 0; i < SettingCount; ++i) {
            const bool off = false;
            form->setEnabled(SettingControls[i].control, off);
            form->setText(noteName(static_cast<Setting>(i)).c_str(), "");
        }
        return;
    }

    reading_ = ControllerSettings(*controller).read();
    const std::string firmware =
        reading_.firmware.empty() ? std::string("Firmware not read")
                                  : "Firmware " + reading_.firmware + " (" +
                                        generationWord(reading_.generation) + ")";
    form->setText("controllerNote", firmware.c_str());
    form->setText("controllerState", stateLine(reading_.errorState).c_str());

    for (int i = 0; i < SettingCount; ++i) {
        const Setting s = static_cast<Setting>(i);
        const SettingControl& c = SettingControls[i];
        const SettingValue& v = reading_.values[static_cast<std::size_t>(i)];
        const bool available = v.available;
        form->setEnabled(c.control, available);
        std::string note;
        if (!available) {
            note = v.reason;
        } else if (c.checkBox) {
            shown_[static_cast<std::size_t>(i)] = v.value != 0 ? 1 : 0;
            form->setChecked(c.control, shown_[static_cast<std::size_t>(i)]);
        } else {
            const int position = positionOf(s, v.value);
            shown_[static_cast<std::size_t>(i)] = position;
            // For a value outside the list this passes -1, so no item stands for it, and the note
            // names the value instead.
            form->setCurrentIndex(c.control, position);
            if (position < 0)
                note = "Controller: " + describeValue(s, v.value) +
                       " (not in the list; kept unless changed)";
            else if (s == FlipHome && reading_.generation == Generation::Older)
                note = "This firmware visits home or pauses there; it has no go direct.";
        }
        form->setText(noteName(s).c_str(), note.c_str());
    }
    // Applies the dependencies at once, so the form does not wait for the first tick to be
    // consistent.
    follow(form);
}

void ControllerControls::follow(X2GUIExchangeInterface* form)
{
    if (!onStep_)
        return;
    const auto at = [](Setting s) { return static_cast<std::size_t>(s); };
    const SettingValue& axes = reading_.values[at(CompensationAxes)];
    if (axes.available) {
        // The compensation chosen now, else the one read.
        const SettingValue& compensation = reading_.values[at(Compensation)];
        // A compensation that could not be offered has no usable choice in its list, so the value
        // from the reading decides.
        const int chosen = compensation.available ? form->currentIndex(SettingControls[Compensation].control)
                                                  : (compensation.value != 0 ? 1 : 0);
        const bool compensating = chosen > 0;
        const char* control = SettingControls[CompensationAxes].control;
        // Undoing the tick also keeps apply() from sending it, since it then equals shown_ again.
        if (!compensating)
            form->setChecked(control, shown_[at(CompensationAxes)]);
        form->setEnabled(control, compensating);
        form->setText(noteName(CompensationAxes).c_str(),
                      compensating ? "" : "Both axes are compensated only while a compensation is on.");
    }
    if (reading_.values[at(FlipHome)].available && reading_.generation == Generation::Older) {
        const char* control = SettingControls[FlipHome].control;
        const int goDirect = positionOf(FlipHome, 0);
        if (form->currentIndex(control) == goDirect)
            form->setCurrentIndex(control, shown_[at(FlipHome)]);
    }
}

void ControllerControls::apply(X2GUIExchangeInterface* form)
{
    if (!onStep_)
        return;
    // Choices made since the last tick may still break a dependency; they must be put back before
    // the comparison below.
    follow(form);
    Wanted wanted;
    bool any = false;
    for (int i = 0; i < SettingCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        if (!reading_.values[at].available)
            continue;
        const Setting s = static_cast<Setting>(i);
        const SettingControl& c = SettingControls[i];
        const int chosen = c.checkBox ? (form->isChecked(c.control) == 1 ? 1 : 0)
                                      : form->currentIndex(c.control);
        const std::vector<int> values = itemValues(s);
        // An unlisted value left alone gives -1 on both sides and is not sent. The range check
        // also guards the index into values.
        if (chosen == shown_[at] || chosen < 0 || chosen >= static_cast<int>(values.size()))
            continue;
        wanted[at] = values[static_cast<std::size_t>(chosen)];
        any = true;
    }
    if (!any)
        return;

    // The reading the user's choices were based on goes along with the changes.
    const std::vector<ChangeResult> results = ControllerSettings(*onStep_).apply(reading_, wanted);
    std::string lines;
    for (const ChangeResult& r : results) {
        // Settings taken as chosen add no line, so complete success shows no message box.
        if (r.outcome == Outcome::Taken)
            continue;
        lines += std::string("\n") + SettingTable[r.setting].title + ": ";
        if (r.outcome == Outcome::TakenAs)
            lines += "the controller keeps " + describeValue(r.setting, r.value) + " (" +
                     r.reason + ")";
        else
            lines += "not taken, " + r.reason;
    }
    if (!lines.empty())
        form->messageBox("OnStep Controller",
                         ("These controller settings were not taken as chosen:" + lines).c_str());
}

}  // namespace dialog
