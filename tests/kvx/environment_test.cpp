/*
 * Registers a browsetest::Environment as a global googletest environment during static
 * initialisation.
 */
#include "tests/kvx/browse_support.h"

namespace {
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new browsetest::Environment);
}
