// Inputs the fuzz targets once found to break a property, kept as cases.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "controller/OnStep.h"
#include "host/result_codes.h"

namespace {

// Each field is a finite double, but their sum is not: the text must be
// refused rather than read as an infinite coordinate.
TEST(FuzzRegression, CoordinateFieldsThatAddUpBeyondADoubleAreRefused)
{
    OnStep onStep;
    const std::string huge = "1.79e308:1.79e308:1.79e308";
    double value = 1.0;
    EXPECT_EQ(onStep.convertHHMMSStToRa(huge, value), Result::BadCoordinateText);
    EXPECT_EQ(value, 0.0);
    value = 1.0;
    EXPECT_EQ(onStep.convertDDMMSSToDecDeg(huge, value), Result::BadCoordinateText);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(onStep.convertDDMMSSToDecDeg("-1.79e308*1.79e308:1.79e308", value),
              Result::BadCoordinateText);
    // Large but summable fields still read.
    EXPECT_EQ(onStep.convertHHMMSStToRa("1e300:60:0", value), Result::Ok);
    EXPECT_TRUE(std::isfinite(value));
}

}  // namespace
