// The simulator's command interpreter on arbitrary bytes in arbitrary
// chunks, with time passing between them; what it then reports must still
// read as the controller's texts.
//
// Input: records of a chunk length byte, a time step byte (0.1 s steps) and
// the chunk's bytes.

#include <cmath>
#include <cstdint>
#include <string>

#include "controller/OnStep.h"
#include "fuzz_support.h"
#include "host/result_codes.h"
#include "sim/command_processor.h"
#include "sim/mount_model.h"
#include "sim/sim_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    sim::ManualClock clock;
    sim::MountConfig config;
    config.fixLst = true;
    sim::MountModel model(config, clock);
    sim::CommandProcessor processor(model);

    while (!in.empty()) {
        const std::size_t length = in.byte();
        clock.advance(in.byte() * 0.1);
        for (const sim::Exchange& e : processor.feed(in.bytes(length))) {
            FUZZ_CHECK(!e.command.empty() && e.command.back() == '#');
            FUZZ_CHECK(e.reply.size() < 256);
        }
    }

    // Whatever came before, a fresh frame gets the controller's answers, and
    // the position reads back through the driver's own readers.
    processor.reset();
    clock.advance(1.0);
    OnStep reader;
    auto ask = [&processor](const std::string& command) {
        const auto done = processor.feed(command);
        FUZZ_CHECK(done.size() == 1);
        return done.front().reply;
    };
    const std::string status = ask(":GU#");
    FUZZ_CHECK(!status.empty() && status.back() == '#');
    std::string ra = ask(":GRH#");
    std::string dec = ask(":GDH#");
    FUZZ_CHECK(!ra.empty() && ra.back() == '#' && !dec.empty() && dec.back() == '#');
    ra.pop_back();
    dec.pop_back();
    double hours = -1.0, degrees = -100.0;
    FUZZ_CHECK(reader.convertHHMMSStToRa(ra, hours) == Result::Ok);
    FUZZ_CHECK(hours >= 0.0 && hours < 24.0);
    FUZZ_CHECK(reader.convertDDMMSSToDecDeg(dec, degrees) == Result::Ok);
    FUZZ_CHECK(degrees >= -90.0 && degrees <= 90.0);
    return 0;
}
