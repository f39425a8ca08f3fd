/*
 * Judges from the driver's record of exchanges which commands were read and which replies may be
 * late ones. The order of calls is start(), then the driver call, then the questions about it. The
 * time-outs in the record and the remembered outOfStep flag together decide whether a reply may
 * belong to an earlier command. Without a diagnostics interface the record counts as empty and no
 * failure is reported.
 */
#include "cli/exchange_check.h"

namespace cli {
namespace {

// Nothing, or part of a reply, within the time-out: the rest may still come.
bool timedOut(const ExchangeEntry& entry)
{
    return entry.outcome == static_cast<int>(ExchangeOutcome::NoAnswer) ||
           entry.outcome == static_cast<int>(ExchangeOutcome::Incomplete);
}

}  // namespace

const char* const ExchangeCheck::LateReply = "possibly a late reply to an earlier command";
const char* const ExchangeCheck::LateReplies =
    "a command went unanswered, so the replies since may be late answers to earlier commands";

ExchangeCheck::ExchangeCheck(ExchangeDiagnosticsInterface* record) : diagnostics(record) {}

void ExchangeCheck::start()
{
    if (!diagnostics)
        return;
    // Time-outs are carried into outOfStep before the record is emptied; the reverse order would
    // forget them, and a late reply would pass as good.
    for (const ExchangeEntry& entry : entries())
        outOfStep = outOfStep || timedOut(entry);
    diagnostics->restartExchangeRecord();
}

bool ExchangeCheck::lateAt(const std::vector<ExchangeEntry>& all, std::size_t index) const
{
    if (outOfStep)
        return true;
    // Entries before index count, not the entry itself: a command's own time-out does not make its
    // own answer late.
    for (std::size_t i = 0; i < index && i < all.size(); ++i) {
        if (timedOut(all[i]))
            return true;
    }
    return false;
}

bool ExchangeCheck::lateReplyTaken() const
{
    const std::vector<ExchangeEntry> all = entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].outcome == static_cast<int>(ExchangeOutcome::Answered) && lateAt(all, i))
            return true;
    }
    return false;
}

std::vector<ExchangeEntry> ExchangeCheck::entries() const
{
    std::vector<ExchangeEntry> all;
    if (!diagnostics)
        return all;
    const int count = diagnostics->exchangeCount();
    for (int i = 0; i < count; ++i) {
        ExchangeEntry entry {};
        // An entry that cannot be fetched is skipped, so the list may be shorter than the count.
        if (diagnostics->exchangeAt(i, entry))
            all.push_back(entry);
    }
    return all;
}

std::string ExchangeCheck::outcomeText(int outcome)
{
    switch (static_cast<ExchangeOutcome>(outcome)) {
    case ExchangeOutcome::Answered: return "";
    // Written shares the empty text with Answered, so it does not count as a failure.
    case ExchangeOutcome::Written: return "";
    case ExchangeOutcome::NoAnswer: return "no answer";
    case ExchangeOutcome::Incomplete: return "incomplete reply";
    case ExchangeOutcome::Unreadable: return "unreadable reply";
    case ExchangeOutcome::TooLong: return "reply too long";
    case ExchangeOutcome::HangUp: return "link lost";
    case ExchangeOutcome::Refused: return "port error";
    }
    return "unknown failure";
}

std::string ExchangeCheck::notRead(const std::string& command) const
{
    if (!diagnostics)
        return "";
    const std::vector<ExchangeEntry> all = entries();
    // Searched from the newest entry, so a command sent again is judged by its last attempt.
    for (std::size_t i = all.size(); i-- > 0;) {
        if (command != all[i].command)
            continue;
        // A reply that came but reads as nothing asked for is most likely a late one.
        const bool came = all[i].outcome == static_cast<int>(ExchangeOutcome::Answered) ||
                          all[i].outcome == static_cast<int>(ExchangeOutcome::Unreadable);
        return came && lateAt(all, i) ? LateReply : outcomeText(all[i].outcome);
    }
    // Never asked: an earlier exchange of the same call failed first.
    const std::string before = anyFailure();
    if (before == LateReply)
        return before;
    // For example, "not asked after no answer" when the exchange before it timed out.
    return before.empty() ? "not asked" : "not asked after " + before;
}

std::string ExchangeCheck::replyTo(const std::string& command) const
{
    const std::vector<ExchangeEntry> all = entries();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (command == it->command)
            return it->reply;
    }
    return "";
}

std::string ExchangeCheck::anyFailure() const
{
    const std::vector<ExchangeEntry> all = entries();
    for (std::size_t i = all.size(); i-- > 0;) {
        const std::string why = outcomeText(all[i].outcome);
        if (why.empty())
            continue;
        // NoAnswer followed by Unreadable gives LateReply here; an Unreadable with no time-out
        // before it keeps its own text.
        const bool late =
            all[i].outcome == static_cast<int>(ExchangeOutcome::Unreadable) && lateAt(all, i);
        return late ? LateReply : why;
    }
    // Every reply came, but one may answer an earlier command.
    return lateReplyTaken() ? LateReply : "";
}

bool ExchangeCheck::linkLost() const
{
    for (const ExchangeEntry& entry : entries()) {
        if (entry.outcome == static_cast<int>(ExchangeOutcome::HangUp))
            return true;
    }
    return false;
}

bool ExchangeCheck::allUnanswered() const
{
    // Stays false when the record is empty or holds written entries alone, so silence is reported
    // just where a reply was awaited.
    bool awaited = false;
    for (const ExchangeEntry& entry : entries()) {
        if (entry.outcome == static_cast<int>(ExchangeOutcome::Written))
            continue;
        if (entry.outcome != static_cast<int>(ExchangeOutcome::NoAnswer))
            return false;
        awaited = true;
    }
    return awaited;
}

std::string ExchangeCheck::unreadableReplyTo() const
{
    const std::vector<ExchangeEntry> all = entries();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // These three outcomes mean that something came but could not be used, so NoAnswer is left
        // out; the newest such command is named.
        const auto outcome = static_cast<ExchangeOutcome>(it->outcome);
        if (outcome == ExchangeOutcome::Unreadable || outcome == ExchangeOutcome::Incomplete ||
            outcome == ExchangeOutcome::TooLong)
            return it->command;
    }
    return "";
}

}  // namespace cli
