// The coordinate readers and the field splitter on arbitrary text, and every
// writer on an arbitrary double read back by its reader.
//
// Input: a separator byte, eight bytes of a double, then the text.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/OnStep.h"
#include "fuzz_support.h"
#include "host/result_codes.h"

namespace {

std::string joined(const std::vector<std::string>& fields, char separator)
{
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            text += separator;
        text += fields[i];
    }
    return text;
}

double wrapped(double value, double period)
{
    double w = std::fmod(value, period);
    if (w < 0.0)
        w += period;
    return w >= period ? 0.0 : w;
}

// Distance on a circle of `period` (0 for a line).
double distance(double a, double b, double period)
{
    double d = std::fabs(a - b);
    if (period > 0.0 && d > period / 2.0)
        d = period - d;
    return d;
}

// The writer's text read back lies within the printed precision of the value
// (relative precision of a double for huge ones).
void roundTrip(OnStep& onStep, double value)
{
    std::string text;
    double back = 0.0;

    onStep.convertRaToHHMMSSt(value, text);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(text.empty());
    } else {
        FUZZ_CHECK(onStep.convertHHMMSStToRa(text, back) == Result::Ok);
        FUZZ_CHECK(back >= 0.0 && back < 24.0);
        FUZZ_CHECK(distance(back, wrapped(value, 24.0), 24.0) <= 1e-7 + 1e-15 * 24.0);
    }

    struct Writer {
        void (OnStep::*write)(double, std::string&);
        double precisionDeg;
    };
    const Writer signedWriters[] = {
        {&OnStep::convertDecDegToDDMMSS_ForDecl, 0.0005 / 3600.0},
        {&OnStep::convertDecDegToDDMMSS_ForAlt, 0.5 / 3600.0},
    };
    for (const Writer& w : signedWriters) {
        (onStep.*w.write)(value, text);
        if (!std::isfinite(value)) {
            FUZZ_CHECK(text.empty());
            continue;
        }
        FUZZ_CHECK(onStep.convertDDMMSSToDecDeg(text, back) == Result::Ok);
        FUZZ_CHECK(std::isfinite(back));
        FUZZ_CHECK(std::fabs(back - value) <= w.precisionDeg * 1.01 + std::fabs(value) * 1e-15);
    }
    onStep.convertDecDegToDDMMSS(value, text, 3);
    if (std::isfinite(value)) {
        FUZZ_CHECK(onStep.convertDDMMSSToDecDeg(text, back) == Result::Ok);
        FUZZ_CHECK(std::fabs(back - value) <= 0.5 / 3600.0 * 1.01 + std::fabs(value) * 1e-15);
    }
    onStep.convertDecAzToDDMMSSs(value, text);
    if (std::isfinite(value)) {
        FUZZ_CHECK(onStep.convertDDMMSSToDecDeg(text, back) == Result::Ok);
        FUZZ_CHECK(back >= 0.0 && back < 360.0);
        FUZZ_CHECK(distance(back, wrapped(value, 360.0), 360.0) <= 0.5 / 3600.0 * 1.01 + 1e-12);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const char separator = static_cast<char>(in.byte(':'));
    const double value = in.raw();
    const std::string text = in.rest();

    OnStep onStep;

    std::vector<std::string> fields = {"kept?"};
    const int split = onStep.parseFields(text, fields, separator);
    if (text.empty()) {
        FUZZ_CHECK(split != 0);
    } else {
        FUZZ_CHECK(split == 0 && !fields.empty());
        // Nothing lost or added: the fields joined again give the text (a
        // trailing separator ends the last field and opens none).
        std::string again = joined(fields, separator);
        if (text.back() == separator)
            again += separator;
        FUZZ_CHECK(again == text);
    }

    double ra = -1.0;
    if (onStep.convertHHMMSStToRa(text, ra) == Result::Ok)
        FUZZ_CHECK(std::isfinite(ra));
    else
        FUZZ_CHECK(ra == 0.0);
    double degrees = -1.0;
    if (onStep.convertDDMMSSToDecDeg(text, degrees) == Result::Ok)
        FUZZ_CHECK(std::isfinite(degrees));
    else
        FUZZ_CHECK(degrees == 0.0);

    roundTrip(onStep, value);
    return 0;
}
