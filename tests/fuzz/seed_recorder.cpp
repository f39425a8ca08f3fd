// Makes the seed corpora from real exchanges: host sessions run against the
// simulator's command interpreter, their replies recorded in the input
// formats of the fuzz targets. Run by hand when a format changes:
//   fuzz_seed_recorder tests/fuzz/corpus

#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "host_session.h"
#include "sim/command_processor.h"
#include "sim/mount_model.h"
#include "sim/sim_clock.h"

namespace {

using Bytes = std::string;

// The simulator behind the serial service, in the session's virtual time.
class SimulatedLine final : public SerXInterface {
public:
    explicit SimulatedLine(VirtualClock& clock) : clock_(clock), model_(config(), simClock_),
                                                  processor_(model_) {}

    // A reply of 1 to 249 bytes becomes its length, the size of its single chunk, then the text;
    // anything else becomes a lone 255 byte.
    Bytes records;      // FuzzedLine records, one per write
    Bytes commands;     // sim_parser records, one per write
    // Each write paired with the whole reply it drew, empty ones included; main filters these into
    // the reply and status corpora.
    std::vector<std::pair<std::string, std::string>> exchanges;

    // Opening, closing and flushing do nothing but report success, and isOpen stays true whatever
    // was called, so the session never sees a lost link from here.
    int open(const char*, const std::uint64_t&, const Parity&, const char*) override { return 0; }
    int close() override { return 0; }
    bool isOpen() const override { return true; }
    int flushOutput() override { return 0; }
    int purgeInput() override
    {
        pending_.clear();
        return 0;
    }
    // The command is run to completion inside the write, so its reply is already waiting when the
    // call returns. The simulator's time moves only here, by the virtual time passed since the
    // previous write.
    int write(const void* data, std::uint64_t& length, std::uint64_t& written) override
    {
        written = length;
        const std::int64_t now = clock_.nowMicros();
        const double step = static_cast<double>(now - last_) / 1e6;
        last_ = now;
        simClock_.advance(step);
        const Bytes command(static_cast<const char*>(data), length);
        commands += static_cast<char>(command.size());
        const double tenths = step * 10.0;
        // Steps are stored in whole tenths, cut rather than rounded, and capped at 25.5 s: a gap
        // of 2.07 s is stored as 20, one of 40 s as 255.
        commands += static_cast<char>(tenths > 255.0 ? 255 : static_cast<int>(tenths));
        commands += command;
        Bytes reply;
        // One write may finish no command or several; their replies are joined and recorded as
        // one.
        for (const sim::Exchange& e : processor_.feed(command))
            reply += e.reply;
        exchanges.emplace_back(command, reply);
        if (reply.empty() || reply.size() >= 250) {
            records += static_cast<char>(255);
        } else {
            records += static_cast<char>(reply.size());
            records += static_cast<char>(reply.size());  // all of it at once
            records += reply;
        }
        // Replaces rather than appends, so unread bytes of an earlier reply are dropped by the
        // next write.
        pending_ = reply;
        return 0;
    }
    int bytesWaiting(int& count) override
    {
        count = static_cast<int>(pending_.size());
        return 0;
    }
    // Never waits: asked for 10 bytes with 4 pending, it copies 4, reports 4 and still returns
    // success.
    int read(void* buffer, std::uint64_t toRead, std::uint64_t& actuallyRead,
             std::uint64_t&) override
    {
        const std::size_t n = toRead < pending_.size() ? toRead : pending_.size();
        std::memcpy(buffer, pending_.data(), n);
        pending_.erase(0, n);
        actuallyRead = n;
        return 0;
    }

private:
    // Static because it runs in the constructor's initialiser list. The sidereal time is fixed at
    // 3.0 hours.
    static sim::MountConfig config()
    {
        sim::MountConfig c;
        c.fixLst = true;
        c.lstHours = 3.0;
        return c;
    }
    VirtualClock& clock_;
    // Keep these three in this order: members are built as declared, and model_ is given
    // simClock_, then processor_ is given model_.
    sim::ManualClock simClock_;
    sim::MountModel model_;
    sim::CommandProcessor processor_;
    Bytes pending_;
    std::int64_t last_ = VirtualClock::Origin;
};

Bytes op(Operation o) { return Bytes(1, static_cast<char>(o)); }
Bytes arg(int v) { return Bytes(1, static_cast<char>(v)); }
// The value must lie within low..high, since a negative result cannot be converted to unsigned.
// The high byte goes first: 0.5 in -20..20 gives 0.5125 * 65535, rounded to 33587, stored as 0x83
// 0x33.
Bytes scaled(double value, double low, double high)  // inverse of FuzzInput::scaled
{
    const unsigned v = static_cast<unsigned>((value - low) / (high - low) * 65535.0 + 0.5);
    return arg(static_cast<int>(v >> 8)) + arg(static_cast<int>(v & 0xff));
}

// The folder must already exist, as a stream does not create it. A failure is only printed; the
// run goes on and main still returns 0.
void save(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        std::cerr << "cannot write " << path << "\n";
}

}  // namespace

// The sessions are played first, because the reply and status seeds are built from the exchanges
// they leave behind.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_seed_recorder CORPUS_FOLDER\n";
        return 2;
    }
    const std::string root = argv[1];
    const Bytes wait = op(OpWait) + arg(20);  // 2 s
    // Each operation byte is followed directly by its arguments; a missing or extra one would make
    // later bytes be read as the wrong thing.
    const std::vector<std::pair<std::string, Bytes>> sessions = {
        {"position", op(OpLink) + op(OpRaDec) + op(OpRates) + op(OpIsParked) + op(OpIdentity) +
                         op(OpSynced) + op(OpUnlink)},
        {"goto", op(OpLink) + op(OpGoto) + scaled(5.5, -1.0, 25.0) + scaled(-16.7, -95.0, 95.0) +
                     op(OpGotoDone) + wait + op(OpGotoDone) + wait + op(OpGotoDone) +
                     op(OpRaDec) + op(OpSync) + scaled(5.4, 0.0, 24.0) + scaled(-16.0, -90.0, 90.0) +
                     op(OpGoto) + scaled(12.0, -1.0, 25.0) + scaled(40.0, -95.0, 95.0) +
                     op(OpAbort) + op(OpRaDec)},
        {"park", op(OpLink) + op(OpPark) + op(OpParkDone) + wait + wait + op(OpParkDone) +
                     op(OpIsParked) + op(OpGoto) + scaled(1.0, -1.0, 25.0) +
                     scaled(10.0, -95.0, 95.0) + op(OpUnpark) + op(OpUnparkDone) + wait +
                     op(OpUnparkDone)},
        {"tracking", op(OpLink) + op(OpSetRates) + arg(1) + scaled(0.5, -20.0, 20.0) +
                         scaled(0.0, -20.0, 20.0) + op(OpRates) + op(OpSidereal) + op(OpRates) +
                         op(OpTrackingOff) + op(OpRates)},
        {"limits-moves", op(OpLink) + op(OpBeyondPole) + op(OpLimits) + op(OpRateName) + arg(4) +
                             op(OpMove) + arg(0) + arg(5) + wait + op(OpEndMove) + op(OpPulse) +
                             arg(2) + arg(50)},
        {"dialog", op(OpLink) + op(OpDialog) + arg(3) + arg(0x80) + arg(0) + arg(0x83) + arg(1) +
                       op(OpUnlink)},
    };

    // A set drops repeated replies and keeps them sorted, so the same replies get the same file
    // numbers on each run.
    std::set<std::string> replies;
    std::vector<std::string> gu;
    for (const auto& [name, ops] : sessions) {
        Session s;
        // The line refers to the session's clock, and its records are read after the operations
        // have run, so both must live until the end of this pass.
        auto* line = new SimulatedLine(s.clock);
        s.build(line);
        FuzzInput in(reinterpret_cast<const std::uint8_t*>(ops.data()), ops.size());
        while (!in.empty())
            run(s, in, in.byte());
        // The operation count is a single byte, so a session may hold at most 255 bytes of
        // operations.
        save(root + "/host_sequence/" + name, arg(static_cast<int>(ops.size())) + ops + line->records);
        save(root + "/sim_parser/" + name, line->commands);
        for (const auto& [command, reply] : line->exchanges) {
            if (!reply.empty())
                replies.insert(reply);
            if (command == ":GU#")
                gu.push_back(reply);
        }
        std::cout << name << ": " << line->exchanges.size() << " exchanges\n";
    }

    int n = 0;
    for (const std::string& reply : replies) {
        // '#'-ended texts in terminator mode, numeric answers in fixed-count mode.
        const int mode = reply.back() == '#' ? 0 : 1;
        // In order: mode, no flags, no stale bytes, no chunk sizes, a 30 ms gap, no delay, then
        // the reply.
        save(root + "/reply_path/reply-" + std::to_string(n++),
             arg(mode) + arg(0) + arg(0) + arg(0) + arg(3) + arg(0) + reply);
    }
    // The same reply in pieces, and after stale bytes.
    save(root + "/reply_path/chunks", arg(0) + arg(0) + arg(0) + arg(2) + arg(3) + arg(4) +
                                          arg(3) + arg(1) + "12:34:56.1234#");
    // The 3 must match the length of the stale text, whose '#' could end the reply early if it
    // were left in the input.
    save(root + "/reply_path/stale", arg(0) + arg(0) + arg(3) + "1#0" + arg(0) + arg(3) +
                                         arg(0) + "+45*30:00.000#");
    std::set<std::string> statuses(gu.begin(), gu.end());
    n = 0;
    // Pairs are ordered and include a status with itself. With four statuses there are 16 pairs,
    // and the limit of 12 keeps those starting with the first three.
    for (const std::string& first : statuses)
        for (const std::string& second : statuses)
            if (n < 12)
                save(root + "/status/status-" + std::to_string(n++),
                     arg(static_cast<int>(first.size())) + first +
                         arg(static_cast<int>(second.size())) + second + "10.28u#");
    std::cout << replies.size() << " distinct replies, " << statuses.size() << " statuses\n";
    return 0;
}
