#pragma once
// What our own tools (the command-line host) learn about the controller
// exchanges behind a driver call: which commands were answered, and how the
// others failed. The driver's answers to the host stay what they are (a
// remembered position, with success); this tells a tool whether a value was
// truly read. The host never asks for this identifier.

constexpr const char* ExchangeDiagnosticsId = "org.onstep-mount.ExchangeDiagnostics/1.0";

// How one exchange ended.
enum class ExchangeOutcome : int {
    Answered = 0,    // a reply read
    NoAnswer = 1,    // not one byte within the time-out
    Incomplete = 2,  // part of a reply, then silence
    Unreadable = 3,  // a whole reply that does not read as what was asked for
    TooLong = 4,     // more bytes than a reply can hold
    HangUp = 5,      // the line or the connection is gone
    Refused = 6,     // the port refused the write or the read
    Written = 7,     // a command that is answered with nothing: written, no reply read
};

struct ExchangeEntry {
    char command[32];  // the command's text, cut to fit and always ended by a zero byte
    char reply[32];    // the reply as read (trimmed), likewise; empty when none
    int outcome;       // an ExchangeOutcome
};

class ExchangeDiagnosticsInterface {
public:
    // Forgets what was recorded; the record starts again, empty.
    virtual void restartExchangeRecord() = 0;
    // Exchanges recorded since the restart (the latest ones when there were
    // more than the record holds).
    virtual int exchangeCount() const = 0;
    // The exchange at `index`, the oldest first; false outside the record.
    virtual bool exchangeAt(int index, ExchangeEntry& entry) const = 0;

protected:
    ~ExchangeDiagnosticsInterface() = default;
};
