// A host built for the Microsoft x64 C++ ABI, as a Visual Studio host is:
// compiled by clang for x86_64-pc-windows-msvc from the plain declarations in
// host/, with no C or C++ runtime (no exceptions, no RTTI, its own operator
// new and delete on the process heap, its own entry point), linked against
// kernel32 alone. It implements every service the driver is handed, loads
// libOnStepMount.dll (by name, or from the path given as its one argument)
// and runs a whole session through the interface tables, checking each
// answer. The same source builds for x64 and, with thiscall members, for x86. Any wrong answer, leak or double release
// exits non-zero; a wrong table slot crashes, which also fails.

#include <stddef.h>

#include "host/driver_interfaces.h"
#include "host/plugin_entry.h"
#include "host/result_codes.h"

// ---- kernel32, declared here: no Windows headers are needed.
extern "C" {
// On x86 __stdcall makes the callee pop its arguments, so a declaration without it would unbalance
// the stack. On x64 there is one convention and the keyword changes nothing.
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags, size_t size);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* memory);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
// Marked noreturn so that functions ending in this call need no return value after it.
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) unsigned long __stdcall GetLastError();
__declspec(dllimport) void* __stdcall SetUnhandledExceptionFilter(long(__stdcall* filter)(void*));
__declspec(dllimport) const char* __stdcall GetCommandLineA();
__declspec(dllimport) unsigned long __stdcall GetModuleFileNameA(void* module, char* path,
                                                                 unsigned long size);
}

// ---- What a C runtime would otherwise supply.
extern "C" {
// The linker looks for this symbol once an object file uses floating point. Its presence counts,
// not its value.
int _fltused = 0;  // floating point is used without the CRT

// The compiler may call this and memcpy by itself, for instance to clear an array with an empty
// initialiser, so both need these exact names and C linkage.
void* memset(void* target, int value, size_t size)
{
    unsigned char* p = static_cast<unsigned char*>(target);
    while (size--)
        *p++ = static_cast<unsigned char>(value);
    return target;
}

// Copies forward from the first byte; the two ranges must not overlap.
void* memcpy(void* target, const void* source, size_t size)
{
    unsigned char* p = static_cast<unsigned char*>(target);
    const unsigned char* q = static_cast<const unsigned char*>(source);
    while (size--)
        *p++ = *q++;
    return target;
}
}

namespace {

// ---- Output and checks.

void write(const char* text)
{
    // The length is counted by hand, as no strlen is available. The text must not be null.
    size_t length = 0;
    while (text[length])
        ++length;
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text,
              static_cast<unsigned long>(length), &written, nullptr);
}

// 64-bit unsigned division by shift and subtract: on x86 the / and %
// operators would call the C runtime's helpers (__aulldiv, __alldiv).
unsigned long long divide(unsigned long long value, unsigned long long divisor,
                          unsigned long long& rest)
{
    // The remainder grows by one bit per round and the divisor is taken off whenever it fits. For
    // 23 / 10 it runs 1, 2, 5, 11, which drops to 1 and sets quotient bit 1, then 3: quotient 2,
    // rest 3. The divisor must not be zero; the callers use 10 and 1000000.
    unsigned long long quotient = 0;
    unsigned long long r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((value >> bit) & 1u);
        if (r >= divisor) {
            r -= divisor;
            quotient |= 1ull << bit;
        }
    }
    rest = r;
    return quotient;
}

void writeNumber(long long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not exist.
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    // Digits come out lowest first and are reversed below. The loop body runs at least once, so 0
    // prints as "0".
    do {
        unsigned long long digit = 0;
        v = divide(v, 10, digit);
        digits[n++] = static_cast<char>('0' + digit);
    } while (v);
    char text[26];
    int k = 0;
    if (negative)
        text[k++] = '-';
    while (n)
        text[k++] = digits[--n];
    text[k] = 0;
    write(text);
}

void writeMicros(double value)  // six decimals
{
    const bool negative = value < 0;
    // The sign is written separately because the whole part may be 0: -0.25 would otherwise print
    // as 0.250000.
    if (negative)
        write("-");
    // Scales to whole millionths and rounds to the nearest. 1.05 becomes 1050000, which splits
    // into 1 and 50000. The scaled value has to fit a long long.
    const long long scaled = static_cast<long long>((negative ? -value : value) * 1e6 + 0.5);
    unsigned long long fraction = 0;
    writeNumber(static_cast<long long>(divide(static_cast<unsigned long long>(scaled), 1000000, fraction)));
    write(".");
    char frac[8];
    unsigned long f = static_cast<unsigned long>(fraction);  // below 10^6
    // Fills all six places from the right, so 50000 becomes "050000" with its leading zero.
    for (int i = 5; i >= 0; --i) {
        frac[i] = static_cast<char>('0' + f % 10);
        f /= 10;
    }
    frac[6] = 0;
    write(frac);
}

// Any count above zero makes the process exit with 1. The checks add to it and carry on, so one
// run can report several wrong answers.
int failures = 0;
int checks = 0;

bool same(const char* a, const char* b)
{
    // Two null pointers are equal; a null and a text are not, not even an empty text.
    if (!a || !b)
        return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // The loop also stops at the end of the first text, so this last comparison catches a second
    // text that is longer.
    return *a == *b;
}

bool startsWith(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its closing zero, so nothing beyond it is read.
    while (*prefix)
        if (*text++ != *prefix++)
            return false;
    return true;
}

void check(bool ok, const char* what)
{
    // Counted before the outcome is known, so the final line reports passed and failed checks
    // together.
    ++checks;
    if (ok)
        return;
    ++failures;
    write("FAIL: ");
    write(what);
    write("\n");
}

void checkInt(long long got, long long want, const char* what)
{
    // Takes long long on both sides so that enums, ints and counters can be compared without
    // separate versions.
    ++checks;
    if (got == want)
        return;
    ++failures;
    write("FAIL: ");
    write(what);
    write(": got ");
    writeNumber(got);
    write(", want ");
    writeNumber(want);
    write("\n");
}

void checkNear(double got, double want, const char* what)
{
    ++checks;
    const double d = got - want;
    // Written as "inside the tolerance" so that a NaN, for which both comparisons are false, ends
    // up as a failure.
    if (d < 1e-6 && d > -1e-6)
        return;
    ++failures;
    write("FAIL: ");
    write(what);
    write(": got ");
    writeMicros(got);
    write(", want ");
    writeMicros(want);
    write("\n");
}

void checkText(const char* got, const char* want, const char* what)
{
    ++checks;
    // The driver's text may be null and is then printed as such; the expected text must not be.
    if (same(got, want))
        return;
    ++failures;
    write("FAIL: ");
    write(what);
    write(": got \"");
    write(got ? got : "(null)");
    write("\", want \"");
    write(want);
    write("\"\n");
}

void copyText(char* target, size_t room, const char* source)
{
    size_t i = 0;
    // Cuts the text to room - 1 characters and always ends it with a zero, which needs a room of
    // at least 1. A null source gives an empty text.
    for (; source && source[i] && i + 1 < room; ++i)
        target[i] = source[i];
    target[i] = 0;
}

// ---- The host's heap: everything the host allocates, it frees itself.
long long liveObjects = 0;

}  // namespace

void* operator new(size_t size)
{
    // A request for zero bytes still takes one, so each successful call yields a distinct block to
    // count and free.
    void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
    if (!p) {
        write("FAIL: out of memory\n");
        // With exceptions off there is no way to report the shortage, and callers do not test for
        // null, so the process ends here.
        ExitProcess(3);
    }
    ++liveObjects;
    return p;
}
void operator delete(void* p) noexcept
{
    // Deleting null must not touch the counter, or it would drop below the number of live objects.
    if (!p)
        return;
    --liveObjects;
    HeapFree(GetProcessHeap(), 0, p);
}
// The compiler may pick the sized form; forwarding keeps a single place where blocks are counted
// and freed.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

// Microsoft's ABI puts this function into the table slots of pure virtual methods, and the C
// runtime would normally supply it. Exit code 4 sets the case apart from a wrong answer.
extern "C" int _purecall()
{
    write("FAIL: pure virtual call\n");
    ExitProcess(4);
}

namespace {

// ---- Services. Each counts its releases: the driver must destroy every one
// exactly once, through the service's own destructor slot.
enum ServiceKind { Serial, Facade, Sleeper, Settings, Logger, Mutex, Ticks, Gui, Kinds };
// Same order as ServiceKind, which indexes it.
const char* const serviceNames[Kinds] = {"serial port", "facade", "sleeper", "settings",
                                         "logger",      "mutex",  "tick count", "GUI service"};
// Goes up in the destructors and is checked to be exactly 1 at the end: 0 would be a leak, 2 a
// double release.
int released[Kinds] = {};

// A controller behind the serial service: it reads each command the driver
// writes and queues the controller's answer.
class ControllerLine final : public SerXInterface {
public:
    // Counts in a global, not a member, since the object is gone when the result is looked at.
    ~ControllerLine() override { ++released[Serial]; }

    int open(const char* portName, const std::uint64_t& baudRate, const Parity& parity,
             const char* options) override
    {
        // Keeps its own copies of what it was given, so the session can compare them after the
        // call has returned.
        copyText(openedPort, sizeof openedPort, portName);
        openedSpeed = static_cast<long long>(baudRate);
        openedParity = parity;
        copyText(openedOptions, sizeof openedOptions, options ? options : "");
        ++opens;
        isOpen_ = true;
        return 0;
    }
    int close() override
    {
        isOpen_ = false;
        ++closes;
        return 0;
    }
    bool isOpen() const override { return isOpen_; }
    int flushOutput() override { return 0; }
    int purgeInput() override
    {
        // Drops the queued answer only; a command that is half received stays in its buffer.
        pending = 0;
        return 0;
    }
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
             std::uint64_t&) override
    {
        // Never waits: it delivers what is queued, at most toRead bytes, and reports success with
        // 0 bytes when nothing is there.
        size_t n = pending < toRead ? pending : static_cast<size_t>(toRead);
        memcpy(buffer, reply, n);
        // Moves the unread rest to the front. With 10 bytes pending and 4 taken, bytes 4 to 9 move
        // to 0 to 5. The ranges overlap, so the copy runs forward byte by byte instead of using
        // memcpy.
        for (size_t i = n; i < pending; ++i)
            reply[i - n] = reply[i];
        pending -= n;
        actuallyRead = n;
        return 0;
    }
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        const char* bytes = static_cast<const char*>(data);
        // A command may come in several writes or several in one; each '#' completes one and
        // produces its answer at once.
        for (std::uint64_t i = 0; i < length; ++i) {
            // Bytes past the 63rd are dropped, which leaves room for the closing zero. A '#' still
            // ends such a command.
            if (commandLength + 1 < sizeof command)
                command[commandLength++] = bytes[i];
            if (bytes[i] == '#') {
                command[commandLength] = 0;
                answer();
                commandLength = 0;
            }
        }
        written = length;
        return 0;
    }
    int bytesWaiting(int& count) override
    {
        // The answer is queued during write(), so it is already counted here when the driver polls
        // for the first time.
        count = static_cast<int>(pending);
        return 0;
    }

    // Has the driver written this command since the last forget()?
    bool sent(const char* text) const
    {
        for (int i = 0; i < logged; ++i)
            if (same(log[i], text))
                return true;
        return false;
    }
    // Searches backwards, so a command sent twice yields the latest text. The empty string for
    // "none" can go straight into checkText.
    const char* lastStartingWith(const char* prefix) const
    {
        for (int i = logged - 1; i >= 0; --i)
            if (startsWith(log[i], prefix))
                return log[i];
        return "";
    }
    // Steps call this first, so a command left over from an earlier step cannot satisfy their
    // checks.
    void forget() { logged = 0; }

    char openedPort[32] = {};
    char openedOptions[32] = {};
    long long openedSpeed = 0;
    // -1 matches no parity the session expects, so a port that was never opened is noticed.
    int openedParity = -1;
    int opens = 0;
    int closes = 0;
    // The session requires this to stay 0, so a new driver command needs a branch in answer().
    int unknown = 0;

    // Mount state.
    bool tracking = false;
    int gotoPolls = 0;  // status polls until the goto ends
    int parkPolls = 0;  // status polls until the park ends
    bool parked = false;
    // Set by ":R0#" to ":R9#"; -1 until the driver selects a rate.
    int slewRateSelected = -1;

private:
    void queue(const char* text)
    {
        // The buffer is not zero-terminated; `pending` holds its length. Text that does not fit is
        // dropped.
        for (; *text && pending < sizeof reply; ++text)
            reply[pending++] = *text;
    }

    void status()
    {
        char s[16];
        // Builds the answer to ":GU#". A mount that tracks and is at rest gives "NpEW020#"; one
        // that does not track gives "nNpEW020#". The longest form takes 10 of the 16 bytes.
        int k = 0;
        if (!tracking)
            s[k++] = 'n';
        // The poll that lowers the counter still reports a moving mount. Starting from 2, two
        // answers lack the 'N' and the third has it, which is why the session expects three polls
        // for a goto.
        if (gotoPolls > 0)
            --gotoPolls;
        else
            s[k++] = 'N';
        // Works the same way for parking: 'I' while the counter runs, and the final 'P' only
        // afterwards, although `parked` is set when the command arrives.
        if (parkPolls > 0) {
            --parkPolls;
            s[k++] = 'I';
        } else {
            s[k++] = parked ? 'P' : 'p';
        }
        s[k++] = 'E';
        s[k++] = 'W';
        s[k++] = '0';
        s[k++] = '2';
        s[k++] = '0';
        s[k++] = '#';
        s[k] = 0;
        queue(s);
    }

    void answer()
    {
        // The log keeps the first 160 commands since forget(), each cut to 47 characters. Commands
        // beyond that are answered but not logged.
        if (logged < 160)
            copyText(log[logged++], sizeof log[0], command);
        const char* c = command;
        // Queries with a fixed answer.
        static const char* const fixed[][2] = {
            {":GVN#", "10.28u#"},         {":GRH#", "05:30:00.0000#"},
            {":GDH#", "-16*42:58.018#"},  {":Gm#", "W#"},
            {":GXEe#", "-15#"},           {":GXEw#", "20#"},
            {":GLH#", "21:04:05.0000#"},  {":GC#", "12/24/26#"},
            {":GgH#", "-006*05:00.000#"}, {":GtH#", "+46*12:00.000#"},
            {":GG#", "-01:00#"},          {":CM#", "N/A#"},
            // The controller's own settings, read when the dialog opens linked.
            {":Gh#", "-10*#"},            {":Go#", "80*#"},
            {":GXE9#", "60#"},            {":GXEA#", "60#"},
            {":GX95#", "0#"},             {":%BR#", "0#"},
            {":%BD#", "0#"},
        };
        // Several expected values in the session come from this table: "05:30:00.0000" is 5.5
        // hours, the limits -15 and 20 degrees become -1 and 1.333333 hours, and the date and time
        // answers together form the dialog's "12/24/26 - 21:04:05".
        for (const auto& query : fixed) {
            if (same(c, query[0])) {
                queue(query[1]);
                return;
            }
        }
        if (same(c, ":GU#"))
            status();
        else if (startsWith(c, ":Sr") || startsWith(c, ":Sd") || startsWith(c, ":Sg") ||
                 startsWith(c, ":St") || startsWith(c, ":SG") || startsWith(c, ":SC") ||
                 startsWith(c, ":SL"))
            queue("1");
        else if (same(c, ":MS#")) {
            // Starting a goto also turns tracking on, so the status polls that follow carry no
            // 'n'.
            gotoPolls = 2;
            tracking = true;
            queue("0");
        } else if (same(c, ":Te#")) {
            tracking = true;
            queue("1");
        } else if (same(c, ":Td#")) {
            tracking = false;
            queue("1");
        } else if (same(c, ":hP#")) {
            // Parking stops tracking at once but takes two status polls to finish.
            parkPolls = 2;
            parked = true;
            tracking = false;
            queue("1");
        } else if (same(c, ":hR#")) {
            // Unparking takes effect immediately and resumes tracking.
            parked = false;
            tracking = true;
            queue("1");
        } else if (c[0] == ':' && c[1] == 'R' && c[2] >= '0' && c[2] <= '9' && c[3] == '#')
            slewRateSelected = c[2] - '0';
        else if (same(c, ":Q#") || same(c, ":TQ#") || same(c, ":TL#") || same(c, ":TS#") ||
                 ((c[1] == 'M' || c[1] == 'Q') && c[3] == '#' &&
                  (c[2] == 'n' || c[2] == 's' || c[2] == 'e' || c[2] == 'w')))
            ;  // no reply
        else {
            // Unknown commands are still answered, so the driver gets a reply instead of running
            // into its time-out. The leading :: in the calls below is needed because this class
            // has its own write().
            ++unknown;
            ::write("note: the controller does not know ");
            ::write(c);
            ::write("\n");
            queue("0");
        }
    }

    bool isOpen_ = false;
    char command[64] = {};
    // Carries over between write() calls and returns to 0 only at a '#'.
    size_t commandLength = 0;
    char reply[256] = {};
    size_t pending = 0;
    char log[160][48] = {};
    int logged = 0;
};

// The dialog's controls, by object name.
class FormExchange final : public X2GUIExchangeInterface {
public:
    // A control comes into being the first time its name is used. The three numbers start at -1,
    // meaning that nobody has set them.
    struct Control {
        char name[32];
        char text[64];
        int index;
        int checked;
        int enabled;
    };

    int setText(const char* name, const char* text) override
    {
        // Cut to 63 characters, like any text copied into these fixed buffers.
        copyText(find(name).text, sizeof(Control::text), text);
        return 0;
    }
    int setEnabled(const char* name, const bool& enabled) override
    {
        find(name).enabled = enabled ? 1 : 0;
        return 0;
    }
    int setCurrentIndex(const char* name, const int& position) override
    {
        find(name).index = position;
        return 0;
    }
    // Answers -1 for a control that was never set, and asking creates its entry.
    int currentIndex(const char* name) override { return find(name).index; }
    int setChecked(const char* name, const int& state) override
    {
        find(name).checked = state;
        return 0;
    }
    int isChecked(const char* name) override { return find(name).checked; }
    int messageBox(const char*, const char*) override
    {
        // Only counted; there is nobody to press a button, so it returns at once.
        ++messages;
        return 0;
    }
    // Returns a reference into a fixed array, which stays valid while other controls are added.
    Control& find(const char* name)
    {
        for (int i = 0; i < count; ++i)
            if (same(controls[i].name, name))
                return controls[i];
        // The first 47 names get slots of their own. Further ones share slot 47, which is reset on
        // every call and therefore remembers nothing.
        Control& c = controls[count < 47 ? count++ : 47];
        copyText(c.name, sizeof c.name, name);
        c.text[0] = 0;
        c.index = -1;
        c.checked = -1;
        c.enabled = -1;
        return c;
    }

    Control controls[48] = {};
    int count = 0;
    int messages = 0;
};

// Declared ahead because GuiService keeps a reference to it; exec() reads its depth and is
// therefore defined after the full class.
class MutexCounter;

// The GUI service: the "user" looks at the form, lets one timer tick pass,
// changes three settings and presses OK.
class GuiService final : public X2GUIInterface {
public:
    GuiService(X2GUIEventInterface* receiver, const MutexCounter& mutex)
        : receiver_(receiver), mutex_(mutex)
    {
    }
    ~GuiService() override { ++released[Gui]; }

    int loadUserInterface(const char* formFileName, const int& deviceType,
                          const int& instanceIndex) override
    {
        copyText(loadedForm, sizeof loadedForm, formFileName);
        loadedType = deviceType;
        loadedInstance = instanceIndex;
        return 0;
    }
    // Hands out a member, so the exchange lives exactly as long as the service and is not released
    // separately.
    X2GUIExchangeInterface* exchange() override { return &form; }
    int exec(bool& pressedOk) override;

    FormExchange form;
    char loadedForm[32] = {};
    int loadedType = -1;
    int loadedInstance = -1;
    // Taken inside exec(), where the driver should hold the host's mutex once; -1 means exec()
    // never ran.
    int lockDepthInExec = -1;
    char seenSpeedIndex = 0;

private:
    // Belongs to the driver and is not released here.
    X2GUIEventInterface* receiver_;
    const MutexCounter& mutex_;
};

class MutexCounter final : public MutexInterface {
public:
    ~MutexCounter() override { ++released[Mutex]; }
    int lock() override
    {
        // Counts instead of blocking. A second lock shows as depth 2 rather than a deadlock, so
        // nesting can be checked.
        ++depth;
        ++locks;
        return 0;
    }
    int unlock() override
    {
        // An unlock without a lock is recorded separately and leaves the depth at 0, so a later
        // lock cannot hide it.
        if (depth == 0)
            ++unbalanced;
        else
            --depth;
        ++unlocks;
        return 0;
    }
    int depth = 0;
    int locks = 0;
    int unlocks = 0;
    int unbalanced = 0;
};

int GuiService::exec(bool& pressedOk)
{
    // Read before the events are sent, so it shows the state in which the driver started the
    // dialog.
    lockDepthInExec = mutex_.depth;
    // One timer tick, through the driver's event table (no destructor slot).
    if (receiver_)
        receiver_->uiEvent(&form, "on_timer");
    // The network test, refused while the mount is linked: it says why.
    if (receiver_)
        receiver_->uiEvent(&form, "on_pushButtonTest_clicked");
    // These changes come after both events, just before OK. The session later expects them in the
    // settings as SyncTime 1, SlewRate 5 and GuideRate 3.
    form.setChecked("checkBox", 1);      // sync time on connect
    form.setCurrentIndex("comboBox_2", 5);  // goto slew rate
    form.setCurrentIndex("comboBox_4", 3);  // guide rate
    // Reports OK rather than Cancel, so the driver goes on to store the settings.
    pressedOk = true;
    return 0;
}

class SiteFacade final : public TheSkyXFacadeForDriversInterface {
public:
    explicit SiteFacade(const MutexCounter& mutex) : mutex_(mutex) {}
    ~SiteFacade() override { ++released[Facade]; }
    // Fixed site and time values. The date and time agree with what ControllerLine reports for its
    // own clock, 24 December 2026 at 21:04:05.
    double siteLatitude() override { return 46.2; }
    double siteLongitude() override { return 6.083333; }
    double timeZone() override { return 1.0; }
    int localDateTime(int& year, int& month, int& day, int& hour, int& minute, double& seconds,
                      int& daylightSaving) override
    {
        year = 2026;
        month = 12;
        day = 24;
        hour = 21;
        minute = 4;
        seconds = 5.0;
        daylightSaving = 0;
        return 0;
    }
    int generalCommand(const int& command, void* input, void* output) override
    {
        // The output argument is the address of the caller's service pointer: filled by the create
        // command, read and cleared by the release command.
        X2GUIInterface** slot = static_cast<X2GUIInterface**>(output);
        if (command == FacadeCommand::CreateGuiService && slot) {
            // The input must have been an X2GUIEventInterface pointer when it became void*. A
            // pointer to another base of the driver would reach the wrong table when the dialog
            // sends its events.
            gui = new GuiService(static_cast<X2GUIEventInterface*>(input), mutex_);
            receiverGiven = input;
            *slot = gui;
            ++created;
            return 0;
        }
        if (command == FacadeCommand::ReleaseGuiService && slot && *slot) {
            // Results are copied out before the delete below, because the form and its controls
            // are members of the service.
            if (*slot == gui) {
                copyText(lastForm, sizeof lastForm, gui->loadedForm);
                lastType = gui->loadedType;
                lockDepthInExec = gui->lockDepthInExec;
                copyText(timeDate, sizeof timeDate, gui->form.find("time_date").text);
                copyText(networkStatus, sizeof networkStatus,
                         gui->form.find("networkStatus").text);
                gui = nullptr;
            }
            delete *slot;  // the host frees what it allocated
            *slot = nullptr;
            return 0;
        }
        // Covers unknown commands, a null output and a second release, since the first one cleared
        // the pointer.
        return 1;
    }

    // Set only between the create and release commands.
    GuiService* gui = nullptr;
    void* receiverGiven = nullptr;
    int created = 0;
    char lastForm[32] = {};
    int lastType = -1;
    int lockDepthInExec = -1;
    char timeDate[64] = {};
    char networkStatus[64] = {};

private:
    const MutexCounter& mutex_;
};

class SettingsStore final : public BasicIniUtilInterface {
public:
    // One record serves both kinds of value. A key written only as text therefore reads as the
    // number 0, not as the caller's default.
    struct Entry {
        char key[32];
        char text[64];
        int value;
        int writes;
    };
    ~SettingsStore() override { ++released[Settings]; }
    int readInt(const char* section, const char* key, const int& defaultValue) override
    {
        // The default is returned for another section, a null section or a key that was never
        // written.
        Entry* e = section && same(section, "OnStepMount") ? lookup(key, false) : nullptr;
        return e ? e->value : defaultValue;
    }
    int writeInt(const char* section, const char* key, const int& value) override
    {
        if (!same(section, "OnStepMount"))
            return 1;
        Entry* e = lookup(key, true);
        e->value = value;
        // Lets the session tell a key the driver stored from one that merely exists. The host's
        // own seeding counts as well.
        ++e->writes;
        return 0;
    }
    int readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                   int bufferSize) override
    {
        Entry* e = same(section, "OnStepMount") ? lookup(key, false) : nullptr;
        // The buffer size includes the closing zero; longer texts are cut.
        copyText(buffer, static_cast<size_t>(bufferSize), e ? e->text : defaultValue);
        return 0;
    }
    int writeString(const char* section, const char* key, const char* value) override
    {
        if (!same(section, "OnStepMount"))
            return 1;
        Entry* e = lookup(key, true);
        copyText(e->text, sizeof e->text, value);
        ++e->writes;
        return 0;
    }
    // Null means the key is absent and may not be created, or all 16 records are taken. Records
    // are never removed, so a returned pointer stays valid as long as the store.
    Entry* lookup(const char* key, bool create)
    {
        for (int i = 0; i < count; ++i)
            if (same(entries[i].key, key))
                return &entries[i];
        if (!create || count == 16)
            return nullptr;
        Entry& e = entries[count++];
        copyText(e.key, sizeof e.key, key);
        return &e;
    }
    Entry entries[16] = {};
    int count = 0;
};

class QuietSleeper final : public SleeperInterface {
public:
    // The one event of interest in this service and in the logger and tick counter below is its
    // release.
    ~QuietSleeper() override { ++released[Sleeper]; }
};

class HostLogger final : public LoggerInterface {
public:
    ~HostLogger() override { ++released[Logger]; }
};

class TickCounter final : public TickCountInterface {
public:
    ~TickCounter() override { ++released[Ticks]; }
};

// Receives the texts the driver hands out. It lives on the host's stack, so it takes no part in
// the release counts.
class HostText final : public BasicStringInterface {
public:
    int setText(const char* text) override
    {
        copyText(value, sizeof value, text);
        ++sets;
        return 0;
    }
    const char* take()
    {
        // Resets the call counter but keeps the text, so the returned pointer shows this answer
        // until the next setText().
        sets = 0;
        return value;
    }
    char value[128] = {};
    int sets = 0;
};

// ---- The session.

template <class Interface>
Interface* lookup(MountDriverInterface* driver, const char* id)
{
    void* found = nullptr;
    // The result alone proves little, because an unknown identifier also answers Ok; the pointer
    // check below tells whether the interface exists.
    const int result = driver->queryAbstraction(id, &found);
    checkInt(result, Result::Ok, id);
    check(found != nullptr, id);
    // Converting from void* adjusts nothing, so the driver must have stored a pointer to exactly
    // this interface and not to the object's start or another base.
    return static_cast<Interface*>(found);
}

bool step(const char* name)
{
    write("== ");
    write(name);
    write("\n");
    // True as long as nothing has failed so far in the whole run, not just in the step before.
    return failures == 0;
}

// The command line's one argument (quoted or not), else the DLL's plain name.
const char* libraryPath(char* buffer, size_t size)
{
    // Skips the program's own name first. For `"host.exe" "a b.dll"` it passes the closing quote
    // and the blank, then sees the opening quote and returns a b.dll.
    const char* p = GetCommandLineA();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p)
        return "libOnStepMount.dll";
    // Without a quote the end mark is 0, so the rest of the line is taken, inner blanks included.
    const char end = *p == '"' ? '"' : 0;
    if (end)
        ++p;
    size_t n = 0;
    // Stops one short of the buffer size to leave room for the zero; a longer path is cut.
    while (*p && *p != end && n + 1 < size)
        buffer[n++] = *p++;
    // Blanks at the end are removed only from an unquoted argument, as inside quotes they belong
    // to the name.
    while (n > 0 && !end && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t'))
        --n;
    buffer[n] = 0;
    return buffer;
}

// Returns 1 when the session cannot go on and 0 when it ran to the end. Wrong answers are found in
// `failures`, so the caller has to look at both.
int session()
{
    char pathBuffer[1024];
    const char* path = libraryPath(pathBuffer, sizeof pathBuffer);
    void* library = LoadLibraryA(path);
    if (!library) {
        write("FAIL: LoadLibraryA(");
        write(path);
        write("), error ");
        writeNumber(static_cast<long long>(GetLastError()));
        write("\n");
        return 1;
    }
    // Which file was loaded: the caller checks that it is the one it meant.
    char loaded[1024];
    const unsigned long length = GetModuleFileNameA(library, loaded, sizeof loaded);
    // When the path does not fit, the function returns the buffer size, and the zero then goes
    // into the last byte. On failure it returns 0 and the text is empty.
    loaded[length < sizeof loaded ? length : sizeof loaded - 1] = 0;
    write("loaded ");
    write(loaded);
    write("\n");
    // The lookup uses the plain names, so an export carrying x86 decoration would not be found.
    auto name = reinterpret_cast<PlugInNameFunction>(GetProcAddress(library, "sbPlugInName2"));
    auto factory =
        reinterpret_cast<PlugInFactoryFunction>(GetProcAddress(library, "sbPlugInFactory2"));
    check(name && factory, "both entry points are exported undecorated");
    if (!name || !factory)
        return 1;

    step("name");
    HostText text;
    checkInt(name(text), Result::Ok, "sbPlugInName2");
    checkText(text.take(), "OnStep Mount PlugIn", "plug-in name");

    step("factory");
    // The count before any service exists. Everything allocated from here on, the GUI service
    // included, must be gone when the session ends.
    const long long before = liveObjects;
    // The driver takes over these services and deletes them with itself. The host keeps the
    // pointers only to look inside and must not use them after `delete driver`.
    auto* line = new ControllerLine;
    // Created before the facade, which holds a reference to it.
    auto* mutex = new MutexCounter;
    auto* facade = new SiteFacade(*mutex);
    auto* settings = new SettingsStore;
    auto* logger = new HostLogger;
    // Seeded before the factory runs. The port name returns in the serial port and link steps, and
    // the guide rate 2 in the pulse guide step.
    settings->writeString("OnStepMount", "PortName", "COM7");
    settings->writeInt("OnStepMount", "GuideRate", 2);
    void* created = &text;  // stale: the factory must clear it
    const int instance = 0;
    checkInt(factory("OnStep", instance, line, facade, new QuietSleeper, settings, logger, mutex,
                     new TickCounter, &created),
             Result::Ok, "sbPlugInFactory2");
    check(created != nullptr && created != &text, "factory hands out a driver");
    // Without a driver there is no table to call through, so the session ends here.
    if (!created || created == &text)
        return 1;
    // Works only if the factory stored a pointer to the main interface, as a cast from void* makes
    // no adjustment.
    auto* driver = static_cast<MountDriverInterface*>(created);
    checkInt(driver->deviceType(), 1, "deviceType");

    step("identity, unlinked");
    driver->deviceInfoNameShort(text);
    checkText(text.take(), "Not connected1", "deviceInfoNameShort unlinked");
    driver->deviceInfoNameLong(text);
    checkText(text.take(), "OnStep Mount", "deviceInfoNameLong");
    driver->deviceInfoDetailedDescription(text);
    checkText(text.take(), "OnStep mount", "deviceInfoDetailedDescription");
    driver->deviceInfoModel(text);
    checkText(text.take(), "Not connected", "deviceInfoModel unlinked");
    driver->deviceInfoFirmwareVersion(text);
    checkText(text.take(), "Not connected", "deviceInfoFirmwareVersion unlinked");
    driver->driverInfoDetailedInfo(text);
    checkText(text.take(), "OnStep X2 plugin by Corvane", "driverInfoDetailedInfo");
    checkNear(driver->driverInfoVersion(), 1.2, "driverInfoVersion");
    check(!driver->needsRefactionAdjustments(), "needsRefactionAdjustments unlinked");
    check(!driver->isEstablishLinkAbortable(), "isEstablishLinkAbortable const");
    // The same question goes through the base pointer next, so a call by way of the link interface
    // is checked as well.
    LinkInterface* link = driver;
    check(!link->isEstablishLinkAbortable(), "isEstablishLinkAbortable of the link table");

    step("every interface identifier");
    auto* sync = lookup<SyncMountInterface>(driver, InterfaceId::SyncMount);
    auto* slew = lookup<SlewToInterface>(driver, InterfaceId::SlewTo);
    auto* equatorial =
        lookup<AsymmetricalEquatorialInterface>(driver, InterfaceId::AsymmetricalEquatorial);
    auto* openLoop = lookup<OpenLoopMoveInterface>(driver, InterfaceId::OpenLoopMove);
    auto* pulse = lookup<PulseGuideInterface2>(driver, InterfaceId::PulseGuide2);
    auto* refraction = lookup<NeedsRefractionInterface>(driver, InterfaceId::NeedsRefraction);
    auto* dialog = lookup<ModalSettingsDialogInterface>(driver, InterfaceId::ModalSettingsDialog);
    auto* events = lookup<X2GUIEventInterface>(driver, InterfaceId::GuiEvent);
    auto* tracking = lookup<TrackingRatesInterface>(driver, InterfaceId::TrackingRates);
    auto* park = lookup<ParkInterface>(driver, InterfaceId::Park);
    auto* unpark = lookup<UnparkInterface>(driver, InterfaceId::Unpark);
    auto* port = lookup<SerialPortParams2Interface>(driver, InterfaceId::SerialPortParams2);
    lookup<DriverSlewsToParkPositionInterface>(driver, InterfaceId::DriverSlewsToParkPosition);
    // Passes the host's own object through the driver and back, so the addresses must match
    // exactly.
    check(lookup<LoggerInterface>(driver, InterfaceId::Logger) == logger,
          "the logger identifier hands back the host's logger");
    // The conversion to the base yields the address of its part of the object; the driver has to
    // hand out that same part.
    check(refraction == static_cast<NeedsRefractionInterface*>(driver),
          "the refraction table is the main interface's base");
    // Starts with a non-null value, so the check shows that the driver clears the pointer instead
    // of leaving it alone.
    void* none = &text;
    checkInt(driver->queryAbstraction("com.bisque.TheSkyX.PulseGuideInterface2/1.0", &none),
             Result::Ok, "unknown identifier");
    check(none == nullptr, "unknown identifier hands out nothing");
    // The one place where earlier failures stop the run: the steps below call through the pointers
    // just obtained, and one of them may be null.
    if (!step("serial port parameters"))
        return 1;
    port->portName(text);
    checkText(text.take(), "COM7", "portName");
    // This is the speed reported to the host. The port itself is opened at 9600, as the link step
    // checks.
    checkInt(port->baudRate(), 115200, "baudRate");
    check(port->isBaudRateFixed(), "isBaudRateFixed");
    checkInt(port->parity(), SerXInterface::NoParity, "parity");
    check(port->isParityFixed(), "isParityFixed");
    checkInt(port->dataBits(), 8, "dataBits");
    check(port->isDataBitsFixed(), "isDataBitsFixed");
    checkInt(port->stopBits(), 1, "stopBits");
    check(port->isStopBitsFixed(), "isStopBitsFixed");
    checkInt(port->flowControl(), 0, "flowControl");
    check(port->isFlowControlFixed(), "isFlowControlFixed");
    // The fixed parameters ignore what they are given.
    port->setBaudRate(19200);
    const SerXInterface::Parity odd = SerXInterface::OddParity;
    port->setParity(odd);
    const int seven = 7;
    port->setDataBits(seven);
    port->setStopBits(seven);
    port->setFlowControl(seven);
    checkInt(port->baudRate(), 115200, "baudRate stays");
    checkInt(port->dataBits(), 8, "dataBits stay");
    // Changed and then set back, because the link step expects COM7 to be opened.
    port->setPortName("COM8");
    port->portName(text);
    checkText(text.take(), "COM8", "setPortName stored the port");
    port->setPortName("COM7");

    step("unlinked answers");
    double ra = 0, dec = 0;
    const bool cached = false;
    checkInt(driver->raDec(ra, dec, cached), Result::NotLinked, "raDec unlinked");
    checkInt(slew->startSlewTo(5.5, -16.716116), Result::NotLinked, "startSlewTo unlinked");
    // The refusals must come before any attempt to open the port.
    checkInt(line->opens, 0, "nothing opened while unlinked");

    step("link");
    checkInt(link->establishLink(), Result::Ok, "establishLink");
    check(link->isLinked(), "isLinked after establishLink");
    checkText(line->openedPort, "COM7", "port opened");
    checkInt(line->openedSpeed, 9600, "port speed");
    checkInt(line->openedParity, SerXInterface::NoParity, "port parity");
    check(line->sent(":GU#"), "status read at link");
    // The same operation answered false before the link, so its answer follows the link state.
    check(refraction->needsRefactionAdjustments(), "needsRefactionAdjustments linked");
    driver->deviceInfoNameShort(text);
    checkText(text.take(), "OnStep", "deviceInfoNameShort linked");
    driver->deviceInfoFirmwareVersion(text);
    checkText(text.take(), "10.28u", "deviceInfoFirmwareVersion");

    step("position");
    checkInt(driver->raDec(ra, dec, cached), Result::Ok, "raDec");
    checkNear(ra, 5.5, "right ascension");
    // 42 minutes are 0.7 and 58.018 seconds 0.016116 degrees, so the value is -16.716116. The goto
    // and sync steps send that same number back.
    checkNear(dec, -(16.0 + 42.0 / 60.0 + 58.018 / 3600.0), "declination");

    step("goto and its completion");
    line->forget();
    checkInt(slew->startSlewTo(5.5, -16.716116), Result::Ok, "startSlewTo");
    checkText(line->lastStartingWith(":Sr"), ":Sr05:30:00.0000#", "target right ascension");
    // Leads back to the original text: 0.716116 degrees are 2578.018 seconds, which is 42 minutes
    // and 58.018 seconds.
    checkText(line->lastStartingWith(":Sd"), ":Sd-16*42:58.018#", "target declination");
    check(line->sent(":MS#"), "goto started");
    bool complete = true;
    int polls = 0;
    // The counter goes up after each call, so it ends as the number of calls made. The limit of 10
    // keeps a goto that never ends from hanging the run.
    for (complete = false; !complete && polls < 10; ++polls)
        checkInt(slew->isCompleteSlewTo(complete), Result::Ok, "isCompleteSlewTo");
    check(complete, "goto completes");
    checkInt(polls, 3, "status polls until the goto ends");
    checkInt(slew->endSlewTo(), Result::Ok, "endSlewTo");
    line->forget();
    checkInt(driver->abort(), Result::Ok, "abort");
    check(line->sent(":Q#"), "abort sent");

    step("sync");
    line->forget();
    checkInt(sync->syncMount(5.5, -16.716116), Result::Ok, "syncMount");
    check(line->sent(":CM#"), "sync sent");
    check(sync->isSynced(), "isSynced");

    step("tracking");
    checkInt(tracking->trackingOff(), Result::Ok, "trackingOff");
    check(!line->tracking, "controller stopped tracking");
    // Both preset to something other than the expected answer, so an output the driver leaves
    // untouched would show.
    bool on = true;
    double raRate = 1, decRate = 1;
    checkInt(tracking->trackingRates(on, raRate, decRate), Result::Ok, "trackingRates");
    check(!on, "tracking reported off");
    checkInt(tracking->siderealTrackingOn(), Result::Ok, "siderealTrackingOn");
    check(line->tracking, "controller tracks");
    checkInt(tracking->trackingRates(on, raRate, decRate), Result::Ok, "trackingRates");
    check(on, "tracking reported on");
    checkNear(raRate, 0.0, "sidereal: no right-ascension offset");
    checkNear(decRate, 0.0, "sidereal: no declination offset");

    step("pier side and limits");
    check(equatorial->knowsBeyondThePole(), "knowsBeyondThePole");
    bool beyond = false;
    checkInt(equatorial->beyondThePole(beyond), Result::Ok, "beyondThePole");
    // Only the question is checked here; the value of `beyond` is not.
    check(line->sent(":Gm#"), "pier side asked");
    double east = 0, west = 0;
    checkInt(equatorial->gemLimits(east, west), Result::Ok, "gemLimits");
    // Degrees become hours by dividing by 15: -15 gives -1 here and 20 gives 1.333333 for the west
    // limit.
    checkNear(east, -1.0, "east limit, hours");
    checkNear(west, 20.0 / 15.0, "west limit, hours");
    checkNear(equatorial->flipHourAngle(), 0.0, "flipHourAngle");

    step("manual move");
    checkInt(openLoop->rateCountOpenLoopMove(), 10, "rateCountOpenLoopMove");
    char rateName[32] = {};
    // 9 is the last of the ten rates, and 32 is the size of the buffer.
    checkInt(openLoop->rateNameFromIndexOpenLoopMove(9, rateName, 32), Result::Ok,
             "rateNameFromIndexOpenLoopMove");
    check(rateName[0] != 0, "rate name given");
    check(openLoop->allowDiagonalMoves(), "allowDiagonalMoves");
    line->forget();
    const MountDriverInterface::MoveDir north = MountDriverInterface::North;
    const int rate = 4;
    checkInt(openLoop->startOpenLoopMove(north, rate), Result::Ok, "startOpenLoopMove");
    check(line->sent(":Mn#"), "moving north");
    checkInt(line->slewRateSelected, 4, "move rate selected");
    checkInt(openLoop->rateIndexOpenLoopMove(), 4, "rateIndexOpenLoopMove");
    // Takes no direction, so the driver has to remember the one it started with in order to send
    // ":Qn#".
    checkInt(openLoop->endOpenLoopMove(), Result::Ok, "endOpenLoopMove");
    check(line->sent(":Qn#"), "north move stopped");

    step("pulse guide");
    int guideRate = -1;
    OpenLoopMoveInterface* guide = nullptr;
    checkInt(pulse->useOpenLoopMoveInterface(guideRate, &guide), Result::Ok,
             "useOpenLoopMoveInterface");
    checkInt(guideRate, 2, "guide rate from the settings");
    // Guiding has no table of its own: pulses run through the same open-loop operations, with the
    // guide rate in place of the move rate.
    check(guide == openLoop, "pulse guide hands out the open-loop table");
    if (guide) {
        line->forget();
        const MountDriverInterface::MoveDir eastward = MountDriverInterface::East;
        checkInt(guide->startOpenLoopMove(eastward, guideRate), Result::Ok, "guide pulse start");
        checkInt(guide->endOpenLoopMove(), Result::Ok, "guide pulse end");
        check(line->sent(":Me#") && line->sent(":Qe#"), "east pulse sent and stopped");
        checkInt(line->slewRateSelected, 2, "guide rate selected");
    }

    step("park and unpark");
    checkInt(park->startPark(0.0, 0.0), Result::Ok, "startPark");
    check(line->sent(":hP#"), "park sent");
    polls = 0;
    for (complete = false; !complete && polls < 10; ++polls)
        checkInt(park->isCompletePark(complete), Result::Ok, "isCompletePark");
    check(complete, "park completes");
    // The scripted controller reports 'I' for two polls, so finishing on the first would mean that
    // the driver did not wait.
    check(polls > 1, "park took more than one poll");
    checkInt(park->endPark(), Result::Ok, "endPark");
    check(park->isParked(), "isParked");
    checkInt(unpark->startUnpark(), Result::Ok, "startUnpark");
    check(line->sent(":hR#"), "unpark sent");
    polls = 0;
    for (complete = false; !complete && polls < 10; ++polls)
        checkInt(unpark->isCompleteUnpark(complete), Result::Ok, "isCompleteUnpark");
    check(complete, "unpark completes");
    checkInt(unpark->endUnpark(), Result::Ok, "endUnpark");
    check(!park->isParked(), "not parked after unpark");

    step("settings dialog, OK");
    checkInt(dialog->initModalSettingsDialog(), Result::Ok, "initModalSettingsDialog");
    // The count so far, because earlier operations have taken the lock too.
    const int locksBefore = mutex->locks;
    checkInt(dialog->execModalSettingsDialog(), Result::Ok, "execModalSettingsDialog");
    checkInt(facade->created, 1, "one GUI service asked for");
    // Already released at this point, while the other services live until the driver is deleted.
    checkInt(released[Gui], 1, "the GUI service handed back once");
    // Compared as plain addresses: the event table is one part of the driver object, and exactly
    // that part must have been passed.
    check(facade->receiverGiven == static_cast<void*>(events),
          "the GUI service gets the driver's event table");
    checkText(facade->lastForm, "OnStep.ui", "form loaded");
    checkInt(facade->lastType, 1, "form device type");
    checkInt(facade->lockDepthInExec, 1, "the dialog runs under the host lock");
    checkText(facade->timeDate, "12/24/26 - 21:04:05", "the timer event refreshed the date");
    check(mutex->locks > locksBefore, "the dialog took the lock");
    check(startsWith(facade->networkStatus, "Not tested: the mount is linked"),
          "the network test waits for the unlink");
    // Pairs of an index into `keys` and the expected value. The first three come from the dialog;
    // the last two were not touched there but are stored on OK all the same.
    const int expectedWrites[][2] = {{0, 1}, {1, 5}, {2, 3}, {3, 1}, {4, 9600}};
    const char* const keys[] = {"SyncTime", "SlewRate", "GuideRate", "StopTrackingOnDisconnect",
                                "PortSpeed"};
    for (const auto& w : expectedWrites) {
        SettingsStore::Entry* e = settings->lookup(keys[w[0]], false);
        // The host seeded GuideRate itself, so for that key only the value 3 shows that the driver
        // wrote it.
        check(e && e->writes >= 1, keys[w[0]]);
        if (e)
            checkInt(e->value, w[1], keys[w[0]]);
    }
    check(settings->lookup("ParkPos", false) != nullptr, "ParkPos written");
    // Nothing changed in the trace or network controls: no text key is written.
    check(settings->lookup("TraceFile", false) == nullptr, "no TraceFile written");
    check(settings->lookup("NetworkAddress", false) == nullptr, "no NetworkAddress written");

    step("unlink");
    checkInt(link->terminateLink(), Result::Ok, "terminateLink");
    check(!link->isLinked(), "isLinked after terminateLink");
    check(!line->isOpen(), "port closed");
    checkInt(driver->raDec(ra, dec, cached), Result::NotLinked, "raDec after unlink");

    step("destruction");
    // Runs up to Gui only, as that service has already been released once by the dialog.
    for (int k = 0; k < Gui; ++k)
        checkInt(released[k], 0, serviceNames[k]);
    checkInt(mutex->depth, 0, "lock released after every operation");
    // Compares totals as well as the depth, since a stray unlock leaves the depth at 0.
    checkInt(mutex->locks, mutex->unlocks, "as many unlocks as locks");
    checkInt(mutex->unbalanced, 0, "never unlocked more than locked");
    checkInt(line->unknown, 0, "commands the controller does not know");
    delete driver;  // the driver's own slot 0, flags 1: freed in the DLL's heap
    // Reads only the global counters, because the service objects no longer exist.
    for (int k = 0; k < Kinds; ++k)
        checkInt(released[k], 1, serviceNames[k]);
    checkInt(liveObjects, before, "every host object freed by the host's own code");
    // Comes last, since no code of the library, destructors included, can run once it is unloaded.
    FreeLibrary(library);
    return 0;
}

}  // namespace

// A crash (a call through a wrong slot, typically) fails the run with its
// own exit code instead of waiting for a debugger.
static long __stdcall crashed(void*)
{
    // Ends with 5, apart from 1 for wrong answers, 3 for lack of memory and 4 for a pure virtual
    // call.
    write("FAIL: crash (unhandled exception)\n");
    ExitProcess(5);
}

// The linker's default entry point for a console program. Without the C runtime no constructors of
// global objects run before it, so globals here must need none, and it has to end through
// ExitProcess instead of returning.
extern "C" void mainCRTStartup()
{
    // Installed before the library is loaded, so a crash during loading is reported as well.
    SetUnhandledExceptionFilter(crashed);
    write("Microsoft-ABI host: libOnStepMount.dll session\n");
    const int setup = session();
    // Both conditions are needed: a library that fails to load returns 1 without adding to
    // `failures`.
    write(failures == 0 && setup == 0 ? "PASSED " : "FAILED ");
    writeNumber(checks);
    write(" checks, ");
    writeNumber(failures);
    write(" failures\n");
    ExitProcess(failures == 0 && setup == 0 ? 0 : 1);
}
