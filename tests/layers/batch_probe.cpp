// Cases for the test of the batch runner (check_the_batch_runner.sh); the
// suite never runs them itself.
#include <gtest/gtest.h>

#include <cstdlib>

// In this order: the case after the one that ends the program never runs.
TEST(Probe, Passes) { SUCCEED(); }
TEST(Probe, EndsTheProgram) { std::exit(0); }
TEST(Probe, PassesToo) { SUCCEED(); }

class ProbeParam : public ::testing::TestWithParam<int> {};
TEST_P(ProbeParam, Fails) { FAIL() << "planted failure " << GetParam(); }
INSTANTIATE_TEST_SUITE_P(Planted, ProbeParam, ::testing::Values(7));
