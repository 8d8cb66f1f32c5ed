#pragma once
// The shared test helpers under the names the tests of other modules still
// use; they live in tests/support/CommonTest.h.

#include "tests/support/CommonTest.h"

namespace rtltest {

using qvtest::FullStopDecimals;
using qvtest::LoadStream;
using qvtest::StreamBytes;

} // namespace rtltest
