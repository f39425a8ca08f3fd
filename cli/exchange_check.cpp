#include "cli/exchange_check.h"

namespace cli {

ExchangeCheck::ExchangeCheck(ExchangeDiagnosticsInterface* record) : diagnostics(record) {}

void ExchangeCheck::start()
{
    if (diagnostics)
        diagnostics->restartExchangeRecord();
}

std::vector<ExchangeEntry> ExchangeCheck::entries() const
{
    std::vector<ExchangeEntry> all;
    if (!diagnostics)
        return all;
    const int count = diagnostics->exchangeCount();
    for (int i = 0; i < count; ++i) {
        ExchangeEntry entry {};
        if (diagnostics->exchangeAt(i, entry))
            all.push_back(entry);
    }
    return all;
}

std::string ExchangeCheck::outcomeText(int outcome)
{
    switch (static_cast<ExchangeOutcome>(outcome)) {
    case ExchangeOutcome::Answered: return "";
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
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (command == it->command)
            return outcomeText(it->outcome);
    }
    // Never asked: an earlier exchange of the same call failed first.
    const std::string before = anyFailure();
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
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const std::string why = outcomeText(it->outcome);
        if (!why.empty())
            return why;
    }
    return "";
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
        const auto outcome = static_cast<ExchangeOutcome>(it->outcome);
        if (outcome == ExchangeOutcome::Unreadable || outcome == ExchangeOutcome::Incomplete ||
            outcome == ExchangeOutcome::TooLong)
            return it->command;
    }
    return "";
}

}  // namespace cli
