#pragma once
// Whether the values behind a driver call were truly read this time. The
// driver answers a failed read with the value it remembers, and success; the
// plug-in's record of its exchanges tells this program what really happened.

#include <string>
#include <vector>

#include "controller/exchange_diagnostics.h"

namespace cli {

class ExchangeCheck {
public:
    // Without the plug-in's record (another plug-in), every call counts as read.
    explicit ExchangeCheck(ExchangeDiagnosticsInterface* record);

    // Forgets the exchanges so far: call before the driver call to be checked.
    void start();
    // Empty when the latest exchange of `command` since start was answered;
    // otherwise why it was not read ("no answer", "unreadable reply", ...).
    std::string notRead(const std::string& command) const;
    // The reply to the latest exchange of `command` since start; empty when none.
    std::string replyTo(const std::string& command) const;
    // Empty when no exchange since start failed, else why the latest failed one did.
    std::string anyFailure() const;
    // The link itself failed since start: the line hung up, or the connection closed.
    bool linkLost() const;
    // Some reply awaited since start, and not one of them came.
    bool allUnanswered() const;
    // The command of the latest reply since start that came but could not be
    // read (unreadable, incomplete, too long); empty when none.
    std::string unreadableReplyTo() const;

    // What an outcome means, in the words shown to the user.
    static std::string outcomeText(int outcome);

private:
    std::vector<ExchangeEntry> entries() const;
    ExchangeDiagnosticsInterface* diagnostics;
};

}  // namespace cli
