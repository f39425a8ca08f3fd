#pragma once
// Whether the values behind a driver call were truly read this time. The
// driver answers a failed read with the value it remembers, and success; the
// plug-in's record of its exchanges tells this program what really happened.

#include <cstddef>
#include <string>
#include <vector>

#include "controller/exchange_diagnostics.h"

namespace cli {

class ExchangeCheck {
public:
    // Without the plug-in's record (another plug-in), every call counts as read.
    explicit ExchangeCheck(ExchangeDiagnosticsInterface* record);

    // Forgets the exchanges so far: call before the driver call to be checked.
    // An unanswered one among them is remembered (see lateReplyTaken).
    void start();
    // Empty when the latest exchange of `command` since start was answered;
    // otherwise why it was not read ("no answer", "unreadable reply", ...).
    std::string notRead(const std::string& command) const;
    // The reply to the latest exchange of `command` since start; empty when none.
    std::string replyTo(const std::string& command) const;
    // Empty when no exchange since start failed and no reply may be a late one;
    // else why the latest failed one did, or LateReply.
    std::string anyFailure() const;
    // A reply since start came after an exchange of this run went unanswered
    // within its time-out. That reply may still come and be taken for the
    // reply to a later command, and from then on each reply may answer the
    // command before it: nothing on the line tells them apart. So every reply
    // after it, for the rest of the run, is only possibly the answer to what
    // was asked.
    bool lateReplyTaken() const;
    // The words for a value whose reply may be a late one.
    static const char* const LateReply;
    // The words for an outcome judged from such replies.
    static const char* const LateReplies;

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
    // Whether the reply of entry `index` may be a late reply to an earlier command.
    bool lateAt(const std::vector<ExchangeEntry>& all, std::size_t index) const;
    ExchangeDiagnosticsInterface* diagnostics;
    // An exchange before the latest start went unanswered, in this run.
    bool outOfStep = false;
};

}  // namespace cli
