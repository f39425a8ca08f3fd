/*
 * Keeps the latest exchanges in a fixed ring behind one mutex: new ones overwrite the oldest once
 * it is full, and readers get copies, oldest first.
 */
#include "controller/exchange_record.h"

#include "controller/fixed_text.h"

void ExchangeRecord::add(const std::string& command, const std::string& reply,
                         ExchangeOutcome outcome)
{
    ExchangeEntry entry {};
    copyCut(entry.command, command);
    copyCut(entry.reply, reply);
    entry.outcome = static_cast<int>(outcome);
    std::lock_guard<std::mutex> hold(guard);
    // When full, the oldest slot takes the new entry and `first` moves on; `count` stays at
    // Capacity.
    if (count == Capacity) {
        ring[first] = entry;
        first = (first + 1) % Capacity;
    } else {
        ring[(first + count) % Capacity] = entry;
        ++count;
    }
}

void ExchangeRecord::markLastUnreadable()
{
    std::lock_guard<std::mutex> hold(guard);
    if (count == 0)
        return;
    // With a full ring and `first` at 3, the newest entry is in slot 2.
    ExchangeEntry& last = ring[(first + count - 1) % Capacity];
    // An exchange that already failed keeps its more exact outcome, such as NoAnswer.
    if (last.outcome == static_cast<int>(ExchangeOutcome::Answered))
        last.outcome = static_cast<int>(ExchangeOutcome::Unreadable);
}

void ExchangeRecord::restartExchangeRecord()
{
    std::lock_guard<std::mutex> hold(guard);
    first = 0;
    // Old entries stay in the ring, but a zero count puts them out of reach.
    count = 0;
}

int ExchangeRecord::exchangeCount() const
{
    std::lock_guard<std::mutex> hold(guard);
    return static_cast<int>(count);
}

bool ExchangeRecord::exchangeAt(int index, ExchangeEntry& entry) const
{
    std::lock_guard<std::mutex> hold(guard);
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        return false;
    entry = ring[(first + static_cast<std::size_t>(index)) % Capacity];
    return true;
}
