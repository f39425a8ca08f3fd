/*
 * Reads the controller's adjustable settings over the serial line and changes those a caller
 * wants, turning what happens into a value or a plain reason. read() asks for the version first,
 * then the status, then the single settings, because the generation and the status flags decide
 * which settings exist and how their replies are understood. apply() takes such a reading, sends
 * the wanted changes in turn and reads back what the controller kept. Both work through get() and
 * set(), which raise silent_ when no usable answer comes. read() and apply() clear that flag at
 * their start and stop sending once it is up, so a dead line does not cost one wait per setting.
 */
#include "controller/controller_settings.h"

#include "controller/OnStep.h"
#include "controller/controller_error.h"
#include "controller/status_reply.h"
#include "host/result_codes.h"

namespace settings {
namespace {

// Settings replies wait as long as every other reply does.
constexpr int ReplyTimeoutMs = 2000;
// Must equal the terminator value that OnStep::sendCommand takes as fixed-count mode; the constant
// of the same name in OnStep is private, so it is repeated here.
constexpr char FixedCountMode = 4;

const char* const NoAnswer = "the controller did not answer";
// More than a text: changeOne and changeCompensation compare a reading's reason with it to
// recognise a setting that was never asked, and then report StoppedAnswering instead, which speaks
// of a change rather than a question.
const char* const NotAsked = "not asked: the controller stopped answering";
const char* const StoppedAnswering = "not sent: the controller stopped answering";

// The signed whole number `text` begins with ("-10*", "+5*", "60"); false
// when it begins with none. Locale-free and without the runtime's conversions.
bool leadingInteger(const std::string& text, int& value)
{
    // Stops at the first character that is not a digit and ignores the rest, so "-10*" gives -10
    // and "10.28u" gives 10. Callers that care about what follows the digits must check the form
    // themselves, as readOne does with isSettingReply.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so the next multiplication starts from at most 1000000 and
        // cannot overflow even a 32-bit long. On this and the other failure `value` keeps what the
        // caller put in it.
        if (magnitude > 1000000)
            return false;
    }
    if (i == digits)
        return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// Whether a settings reply has the form the firmware gives it: a signed
// whole number of degrees with '*' for the horizon limit (-10*), digits with
// '*' for the overhead limit (80*), plain digits, with '-' for the meridian
// limits, for the rest (60, 0, 120).
bool isSettingReply(Setting setting, const std::string& reply)
{
    std::size_t i = 0;
    const bool signAllowed = setting == HorizonLimit || setting == MeridianEast ||
                             setting == MeridianWest;
    if (signAllowed && i < reply.size() && (reply[i] == '+' || reply[i] == '-'))
        ++i;
    const std::size_t digits = i;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9')
        ++i;
    // At least one digit and at most four: "60" passes, while "-" and "12345" do not.
    if (i == digits || i - digits > 4)
        return false;
    const bool degreeMark = setting == HorizonLimit || setting == OverheadLimit;
    if (degreeMark && i < reply.size() && reply[i] == '*')
        ++i;
    // The whole reply must have been used up, so trailing characters make it unreadable. The '*'
    // itself is optional: "-10" and "-10*" both pass for the horizon limit, but "60*" fails for a
    // meridian limit.
    return i == reply.size();
}

// The flag characters of a status reply: every positional character (the
// last three: pulse rate, guide rate, error code) left out.
std::string statusFlags(const std::string& status)
{
    // The last three characters can be digits or punctuation with no meaning as flags, so they are
    // cut off before any flag is looked up: "nNr250" leaves "nNr". A status of three characters or
    // fewer leaves no flags at all.
    return status.size() > 3 ? status.substr(0, status.size() - 3) : std::string();
}

bool has(const std::string& flags, char c) { return flags.find(c) != std::string::npos; }

// Compensation mode and axes as the status shows them: r refraction, t full
// model, s beside either for one axis only.
void compensationOf(const std::string& flags, int& mode, int& axes)
{
    // Mode 0 is off, 1 refraction, 2 full model; r wins should both letters appear.
    mode = has(flags, 'r') ? 1 : has(flags, 't') ? 2 : 0;
    // Axes 1 means both axes, 0 one axis. "rs" gives mode 1, axes 0; "t" gives mode 2, axes 1.
    // With compensation off the axes read 0 whatever else is shown, a case changeCompensation
    // explains to the user.
    axes = mode != 0 && !has(flags, 's') ? 1 : 0;
}

// Flip home mode: the current generation shows v visit or u pause (neither:
// go direct); the older one only u for pause, and visits home otherwise.
int flipHomeOf(const std::string& flags, Generation generation)
{
    // The result uses the numbering of the FlipHome setting: 0 direct, 1 visit, 2 pause. The pause
    // flag is tested first because it means the same in both generations.
    if (has(flags, 'u'))
        return 2;
    if (generation == Generation::Older)
        return 1;
    // An Unknown generation is read here too, by the rules of the current one.
    return has(flags, 'v') ? 1 : 0;
}

// A goto, park or homing under way: backlash would be saved but not applied.
bool moving(const std::string& flags)
{
    // Standing still has to be shown by an 'N'; its absence counts as moving. An empty flag string
    // therefore gives true, which holds backlash changes back.
    return !has(flags, 'N') || has(flags, 'I') || has(flags, 'h');
}

// The plus sign is written out because the horizon command carries a sign in both directions: 5
// becomes "+5", 0 becomes "+0", and -10 already has its own.
std::string signedText(int value) { return (value >= 0 ? "+" : "") + std::to_string(value); }

std::string twoDigits(int value)
{
    // Pads a single digit, so 5 becomes "05" and 80 stays "80".
    return (value >= 0 && value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

// Decides by the major number alone: "10.28u" gives 10 and Current, "4.24k" gives 4 and Older. A
// version without a leading number, or with a major of 0 or less, is Unknown.
Generation generationOf(const std::string& version)
{
    int major = 0;
    if (!leadingInteger(version, major) || major <= 0)
        return Generation::Unknown;
    return major >= 10 ? Generation::Current : Generation::Older;
}

std::string refusalReason(const std::string& code)
{
    // The position in this table is the reason code, so entries must not be reordered or left out;
    // "04" picks index 4, "out of range".
    static const char* const words[] = {
        "no reason recorded",           // 00
        "refused",                      // 01
        "not on this mount or firmware build",  // 02
        "reply not understood",         // 03
        "out of range",                 // 04
        "bad form",                     // 05
        "alignment failed",             // 06
        "alignment not active",         // 07
        "not parked or at home",        // 08
        "the mount is parked",          // 09
        "park failed",                  // 10
        "not parked",                   // 11
        "no park position",             // 12
        "goto failed",                  // 13
        "library full",                 // 14
        "below the horizon limit",      // 15
        "above the overhead limit",     // 16
        "the mount is in standby",      // 17
        "the mount is in park",         // 18
        "a goto is already under way",  // 19
        "outside the limits",           // 20
        "hardware fault",               // 21
        "mount moving",                 // 22
        "unspecified error",            // 23
        "no reason recorded",           // 24
        "refused",                      // 25
    };
    // The upper bound follows the table's length, so a code past its end, such as "26", falls
    // through to the text that quotes it.
    int number = -1;
    if (code.size() == 2 && leadingInteger(code, number) && number >= 0 &&
        number < static_cast<int>(sizeof words / sizeof words[0]))
        return words[number];
    return "refused (reason code \"" + code + "\" unknown)";
}

// Sorts the transport's result into four cases. The caller must look at silent_ before the next
// question, since this method sends whatever its state.
ControllerSettings::Get ControllerSettings::get(const char* command, std::string& reply)
{
    const int result = onStep_.sendCommand(command, reply, ReplyTimeoutMs, '#', 1);
    if (result == Result::Ok)
        return Get::Value;
    // A controller that does not know the question answers a bare "0" without the closing '#', so
    // the read ends as a timeout with that one character in hand. A setting whose value is zero
    // arrives as "0#" and is a Value above.
    if (result == Result::Timeout && reply == "0")
        return Get::Missing;
    // Some bytes came but no '#': the controller is still there, so silent_ stays down and later
    // questions go on.
    if (result == Result::Timeout && !reply.empty())
        return Get::Unreadable;
    silent_ = true;
    return Get::Silent;
}

// Returns false only when no answer came; a refusal is still an answer and returns true with
// `accepted` false and `reason` filled. After false, `accepted` and `reason` are untouched.
bool ControllerSettings::set(const std::string& command, bool& accepted, std::string& reason)
{
    std::string reply;
    const int result = onStep_.sendCommand(command, reply, ReplyTimeoutMs, FixedCountMode, 1);
    if (result != Result::Ok || reply.empty()) {
        silent_ = true;
        return false;
    }
    accepted = reply[0] == '1';
    // The reason must be asked for at once, because :GE# speaks of the command just before it.
    // Should that question go unanswered, the refusal still stands, but silent_ is now up and
    // later changes are not sent.
    if (!accepted)
        reason = reply[0] == '0' ? lastRefusal() : "unexpected reply \"" + reply + "\"";
    return true;
}

// :GE# -> two-digit reason code then #, e.g. 04#
std::string ControllerSettings::lastRefusal()
{
    std::string code;
    if (get(":GE#", code) != Get::Value)
        return "refused (no reason given)";
    return refusalReason(code);
}

SettingsReading ControllerSettings::read()
{
    // Clears what an earlier read or apply left, so each reading gives the controller a new chance
    // to answer.
    silent_ = false;
    SettingsReading reading;
    // The settings never asked once the controller fell silent.
    auto markUnanswered = [&reading]() {
        for (SettingValue& v : reading.values)
            if (!v.available && v.reason.empty())
                v.reason = NotAsked;
    };

    // :GVN# -> firmware version then #, e.g. 10.28u# or 4.24k#
    std::string version;
    if (get(":GVN#", version) == Get::Silent) {
        markUnanswered();
        return reading;
    }
    // A version is digits, a point and letters (10.28u, 4.24a): anything else
    // is a garbled or late reply, and says nothing of the generation.
    const bool versionForm =
        !version.empty() && version[0] >= '0' && version[0] <= '9' &&
        version.find_first_not_of("0123456789.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
            std::string::npos;
    // A garbled version does not end the reading: the generation becomes Unknown and the settings
    // are still asked.
    if (!versionForm)
        onStep_.markLastReplyUnreadable();
    reading.firmware = version;
    reading.generation = versionForm ? generationOf(version) : Generation::Unknown;

    // :GU# -> status characters then #
    std::string status;
    const Get statusRead = get(":GU#", status);
    if (statusRead == Get::Silent) {
        // These three have no question of their own and come from the status flags, so they get
        // the reason of the question that failed; markUnanswered then marks the remaining settings
        // as not asked.
        for (Setting s : {FlipHome, Compensation, CompensationAxes})
            reading.values[s].reason = NoAnswer;
        markUnanswered();
        return reading;
    }
    // Characters no firmware sends there: not a status.
    if (statusRead == Get::Value && !status_reply::readable(status)) {
        onStep_.markLastReplyUnreadable();
        for (Setting s : {FlipHome, Compensation, CompensationAxes})
            reading.values[s].reason = "the status reply was unreadable";
    } else if (statusRead == Get::Value) {
        // Only a readable status sets the error state and the flag settings, and it must do so
        // before the single questions below, since it can mark some of those as missing.
        reading.errorState = controller_error::fromStatus(status);
        readStatusSettings(reading, statusFlags(status));
    } else {
        for (Setting s : {FlipHome, Compensation, CompensationAxes})
            reading.values[s].reason = "the status reply was unreadable";
    }

    // The && chain serves as an early exit: readOne returns false only on silence, and then no
    // further question is sent. The order here is the order on the line.
    auto& v = reading.values;
    // :Gh# -> sDD*# e.g. -10*#
    readOne(HorizonLimit, ":Gh#", v[HorizonLimit]) &&
        // :Go# -> DD*# e.g. 80*#
        readOne(OverheadLimit, ":Go#", v[OverheadLimit]) &&
        // :GXE9# -> east meridian limit in minutes then #, e.g. 60#
        readOne(MeridianEast, ":GXE9#", v[MeridianEast]) &&
        // :GXEA# -> west meridian limit in minutes then #
        readOne(MeridianWest, ":GXEA#", v[MeridianWest]) &&
        // :GX95# -> 0# or 1#
        readOne(AutoFlip, ":GX95#", v[AutoFlip]) &&
        // :%BR# -> RA backlash in arcseconds then #, e.g. 120#
        readOne(BacklashRa, ":%BR#", v[BacklashRa]) &&
        // :%BD# -> Dec backlash in arcseconds then #
        readOne(BacklashDec, ":%BD#", v[BacklashDec]);
    // Fills in only settings with neither value nor reason, so after a chain that ran to its end
    // it changes nothing.
    markUnanswered();
    return reading;
}

// Needs reading.generation to be set already. A reason written here for a meridian setting also
// makes readOne skip its question.
void ControllerSettings::readStatusSettings(SettingsReading& reading, const std::string& flags)
{
    auto& v = reading.values;
    // An Unknown generation is treated like the current one throughout.
    const bool older = reading.generation == Generation::Older;
    // The older firmware builds the meridian settings for German mounts only.
    if (older && !has(flags, 'E')) {
        for (Setting s : {MeridianEast, MeridianWest, AutoFlip, FlipHome})
            v[s].reason = "not on this mount: meridian flips need a German equatorial mount";
    } else {
        v[FlipHome].available = true;
        v[FlipHome].value = flipHomeOf(flags, reading.generation);
    }

    int mode = 0;
    int axes = 0;
    compensationOf(flags, mode, axes);
    const bool altAz = has(flags, 'A');
    if (older && altAz) {
        // Leaves before the mode is marked available, so changeCompensation will send neither mode
        // nor axes on such a mount.
        v[Compensation].reason = "not on an alt-azimuth mount with this firmware";
        v[CompensationAxes].reason = v[Compensation].reason;
        return;
    }
    v[Compensation] = SettingValue{true, mode, ""};
    if (altAz)
        v[CompensationAxes].reason = "an alt-azimuth mount always compensates both axes";
    else
        v[CompensationAxes] = SettingValue{true, axes, ""};
}

bool ControllerSettings::readOne(Setting setting, const char* command, SettingValue& value)
{
    // Returning true keeps the chain in read() going past the skipped setting.
    if (!value.reason.empty())  // known to be missing: not asked
        return true;
    std::string reply;
    switch (get(command, reply)) {
    case Get::Value:
        // Form first, number second: a malformed reply never reaches value.value, and `available`
        // is raised only when both succeed.
        if (isSettingReply(setting, reply) && leadingInteger(reply, value.value)) {
            value.available = true;
            // A yes-or-no setting: any nonzero number counts as 1, so that it can be compared with
            // the wanted 0 or 1.
            if (setting == AutoFlip)
                value.value = value.value != 0 ? 1 : 0;
        } else {
            onStep_.markLastReplyUnreadable();
            value.reason = "unreadable reply \"" + reply + "\"";
        }
        return true;
    case Get::Missing:
        value.reason = "not on this controller";
        return true;
    case Get::Unreadable:
        value.reason = "unreadable reply \"" + reply + "\"";
        return true;
    case Get::Silent:
        value.reason = NoAnswer;
        break;
    }
    return false;
}

// `current` should come from read() on the same controller: it supplies the generation, which
// settings exist, and the compensation values to keep. Settings that are not wanted produce no
// result.
std::vector<ChangeResult> ControllerSettings::apply(const SettingsReading& current,
                                                    const Wanted& wanted)
{
    silent_ = false;
    std::vector<ChangeResult> results;
    for (Setting s : {HorizonLimit, OverheadLimit, MeridianEast, MeridianWest, AutoFlip, FlipHome})
        if (wanted[s])
            changeOne(current, s, *wanted[s], results);
    changeCompensation(current, wanted, results);

    bool checkedStill = false;
    bool still = true;
    for (Setting s : {BacklashRa, BacklashDec}) {
        if (!wanted[s])
            continue;
        // The status is asked at most once for both backlash axes, and only when there is a change
        // that could be sent. If this question meets silence, `still` stays true and changeOne
        // reports that the controller stopped answering.
        if (!checkedStill && !silent_ && current.values[s].available) {
            checkedStill = true;
            std::string status;
            // :GU# -> status characters then #; N: no goto under way
            if (get(":GU#", status) == Get::Value)
                still = !moving(statusFlags(status));
        }
        if (!still && !silent_) {
            results.push_back({s, Outcome::NotSent, 0,
                               "not sent: the mount is moving, and backlash is set only while "
                               "it is still"});
            continue;
        }
        changeOne(current, s, *wanted[s], results);
    }
    return results;
}

// Adds one result for the setting: checks that need no serial line come first, then the command,
// then a read-back of what was kept.
void ControllerSettings::changeOne(const SettingsReading& current, Setting setting, int value,
                                   std::vector<ChangeResult>& results)
{
    ChangeResult result;
    result.setting = setting;
    const SettingValue& now = current.values[setting];
    const SettingInfo& info = SettingTable[setting];
    const bool older = current.generation == Generation::Older;
    if (silent_) {
        result.reason = StoppedAnswering;
    } else if (!now.available) {
        result.reason = now.reason.empty()     ? std::string("not on this controller")
                        : now.reason == NotAsked ? std::string(StoppedAnswering)
                                                 : now.reason;
    } else if (value < info.minimum || value > info.maximum) {
        // The limits come from SettingTable and are checked before anything is sent, so the user
        // sees the allowed range instead of a refusal.
        result.reason = "out of range (" + std::to_string(info.minimum) + " to " +
                        std::to_string(info.maximum) + ")";
    } else if (setting == FlipHome && older && value == 0) {
        // The older generation has only pause on or off, and off reads back as a visit (1), so a
        // wanted 0 could never be confirmed.
        result.reason = "this firmware always visits home or pauses there during a flip";
    }
    // A reason at this point means nothing was sent; the outcome stays at the one a new
    // ChangeResult starts with.
    if (!result.reason.empty()) {
        results.push_back(result);
        return;
    }

    std::string command;
    const char* readBack = nullptr;
    switch (setting) {
    case HorizonLimit:
        // :ShsDD# -> 1 or 0, e.g. :Sh-10#
        command = ":Sh" + signedText(value) + "#";
        readBack = ":Gh#";
        break;
    case OverheadLimit:
        // :SoDD# -> 1 or 0, e.g. :So80#
        command = ":So" + twoDigits(value) + "#";
        readBack = ":Go#";
        break;
    case MeridianEast:
        // :SXE9,n# -> 1 or 0, n in minutes
        command = ":SXE9," + std::to_string(value) + "#";
        readBack = ":GXE9#";
        break;
    case MeridianWest:
        // :SXEA,n# -> 1 or 0, n in minutes
        command = ":SXEA," + std::to_string(value) + "#";
        readBack = ":GXEA#";
        break;
    case AutoFlip:
        // :SX95,0# / :SX95,1# -> 1 or 0
        command = ":SX95," + std::to_string(value) + "#";
        readBack = ":GX95#";
        break;
    case FlipHome:
        // Current: :SX94,0|1|2# (direct, visit, pause) -> 1 or 0; older: :SX98,0|1# (pause off, on)
        command = older ? ":SX98," + std::to_string(value == 2 ? 1 : 0) + "#"
                        : ":SX94," + std::to_string(value) + "#";
        readBack = ":GU#";
        break;
    case BacklashRa:
        // :$BRn# -> 1 or 0, n in arcseconds
        command = ":$BR" + std::to_string(value) + "#";
        readBack = ":%BR#";
        break;
    case BacklashDec:
        // :$BDn# -> 1 or 0, n in arcseconds
        command = ":$BD" + std::to_string(value) + "#";
        readBack = ":%BD#";
        break;
    // The compensation settings are not handled here, because mode and axes must be sent together;
    // apply() passes them to changeCompensation.
    default:
        return;
    }

    bool accepted = false;
    // Without an answer it is not known whether the controller took the value, hence NoAnswer
    // rather than Refused.
    if (!set(command, accepted, result.reason)) {
        result.outcome = Outcome::NoAnswer;
        result.reason = NoAnswer;
        results.push_back(result);
        return;
    }
    if (!accepted) {
        result.outcome = Outcome::Refused;
        results.push_back(result);
        return;
    }

    // A "1" says only that the command was accepted, so the value is asked for again, in the same
    // form as read() understands it.
    std::string reply;
    const Get got = get(readBack, reply);
    int kept = 0;
    bool readable = false;
    // The flip home mode has no reply of its own and is taken from the status flags, with the
    // generation deciding what a missing 'u' means.
    if (got == Get::Value && setting == FlipHome) {
        kept = flipHomeOf(statusFlags(reply), current.generation);
        readable = true;
    } else if (got == Get::Value) {
        readable = leadingInteger(reply, kept);
        if (setting == AutoFlip)
            kept = kept != 0 ? 1 : 0;
    }
    if (!readable) {
        result.outcome = Outcome::NoAnswer;
        result.reason = "accepted, but the read-back " +
                        std::string(got == Get::Silent ? "got no answer" : "was unreadable");
        results.push_back(result);
        return;
    }
    result.value = kept;
    // If 80 was wanted and the controller answers 75, the outcome is TakenAs with value 75.
    result.outcome = kept == value ? Outcome::Taken : Outcome::TakenAs;
    if (kept != value)
        result.reason = "the controller keeps another value";
    results.push_back(result);
}

void ControllerSettings::changeCompensation(const SettingsReading& current, const Wanted& wanted,
                                            std::vector<ChangeResult>& results)
{
    if (!wanted[Compensation] && !wanted[CompensationAxes])
        return;
    const SettingValue& modeNow = current.values[Compensation];
    const SettingValue& axesNow = current.values[CompensationAxes];
    // A part that is not wanted keeps its present value, because both commands are sent even when
    // one part changes. With the full model on and only one-axis wanted, ":To#" goes out again,
    // then ":T1#".
    const int mode = wanted[Compensation].value_or(modeNow.value);
    const int axes = wanted[CompensationAxes].value_or(axesNow.value);

    // Reports only what was asked for, so resending the other part leaves no trace in the results.
    auto report = [&](Setting s, Outcome outcome, int value, const std::string& reason) {
        if (wanted[s])
            results.push_back({s, outcome, value, reason});
    };
    auto reportBoth = [&](Outcome outcome, const std::string& reason) {
        report(Compensation, outcome, 0, reason);
        report(CompensationAxes, outcome, 0, reason);
    };

    if (silent_)
        return reportBoth(Outcome::NotSent, StoppedAnswering);
    if (!modeNow.available)
        return reportBoth(Outcome::NotSent, modeNow.reason.empty()     ? "not on this controller"
                                            : modeNow.reason == NotAsked ? StoppedAnswering
                                                                         : modeNow.reason);
    if (mode < 0 || mode > 2 || axes < 0 || axes > 1)
        return reportBoth(Outcome::NotSent, "out of range");
    // Where the axes cannot be chosen, as on an alt-azimuth mount, only the mode command is sent.
    const bool sendAxes = axesNow.available;
    if (wanted[CompensationAxes] && !sendAxes) {
        report(CompensationAxes, Outcome::NotSent,
               0, axesNow.reason.empty() ? "not on this controller" : axesNow.reason);
        if (!wanted[Compensation])
            return;
    }

    // The mode first, then the axes: the only order both generations follow.
    // :Tn# / :Tr# / :To# (off, refraction, full model) -> 1 or 0
    static const char* const modeCommands[3] = {":Tn#", ":Tr#", ":To#"};
    bool accepted = false;
    std::string reason;
    if (!set(modeCommands[mode], accepted, reason))
        return reportBoth(Outcome::NoAnswer, NoAnswer);
    if (!accepted)
        return reportBoth(Outcome::Refused, reason);

    bool axesRefused = false;
    std::string axesReason;
    if (sendAxes) {
        // :T1# / :T2# (one axis, both axes) -> 1 or 0
        bool axesAccepted = false;
        // The mode was already accepted at this point, so its result says that only the
        // confirmation is lacking, while the axes had no answer at all.
        if (!set(axes == 1 ? ":T2#" : ":T1#", axesAccepted, axesReason)) {
            report(Compensation, Outcome::NoAnswer, 0, "accepted, but the read-back got no answer");
            report(CompensationAxes, Outcome::NoAnswer, 0, NoAnswer);
            return;
        }
        // A refusal of the axes does not end the change: the mode still has to be read back, and
        // the refusal is reported after it.
        axesRefused = !axesAccepted;
    }

    // :GU# -> status characters then #; r/t with or without s
    std::string status;
    if (get(":GU#", status) != Get::Value)
        return reportBoth(Outcome::NoAnswer, "accepted, but the read-back got no answer");
    int modeKept = 0;
    int axesKept = 0;
    compensationOf(statusFlags(status), modeKept, axesKept);

    report(Compensation, modeKept == mode ? Outcome::Taken : Outcome::TakenAs, modeKept,
           modeKept == mode ? "" : "the controller keeps another value");
    // Axes that could not be sent were already reported above.
    if (!wanted[CompensationAxes] || !sendAxes)
        return;
    if (axesRefused)
        report(CompensationAxes, Outcome::Refused, 0, axesReason);
    else if (axesKept == axes)
        report(CompensationAxes, Outcome::Taken, axesKept, "");
    else
        report(CompensationAxes, Outcome::TakenAs, axesKept,
               modeKept == 0 ? "both axes apply only while compensation is on"
                             : "the controller keeps another value");
}

}  // namespace settings
