#pragma once
// The record behind ExchangeDiagnosticsInterface: the outcome of each
// exchange the transport made, the latest ones kept.

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

#include "controller/exchange_diagnostics.h"

class ExchangeRecord final : public ExchangeDiagnosticsInterface {
public:
    static constexpr std::size_t Capacity = 64;

    void add(const std::string& command, const std::string& reply, ExchangeOutcome outcome);
    // The latest exchange's reply was read but could not be understood.
    void markLastUnreadable();

    void restartExchangeRecord() override;
    int exchangeCount() const override;
    bool exchangeAt(int index, ExchangeEntry& entry) const override;

private:
    mutable std::mutex guard;
    // A ring of the latest entries; no allocation on the exchange path.
    std::array<ExchangeEntry, Capacity> ring {};
    std::size_t first = 0;  // the oldest entry kept
    std::size_t count = 0;
};
