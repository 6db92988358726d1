// How the fuzz words its failures: HRESULTs in hex, types and readbacks in
// a line, and where the run is (seed, iteration, case) after every message.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <ostream>
#include <string>

#include "tests/filter/test_media_types.h"

namespace corvantis::testing {

struct Hr {
  HRESULT value;
  bool operator==(const Hr& other) const { return value == other.value; }
};
void PrintTo(const Hr& hr, std::ostream* os);

// Seed, iteration and case, and how to run it again.
std::string Where();

#define EXPECT_HR(actual, expected) EXPECT_EQ(Hr{actual}, Hr{expected}) << Where()

// A short account of a type: identifiers, block length and its header.
std::string TypeText(const AM_MEDIA_TYPE* type);
// A record in a line: identifiers, fields, the first bytes of its block.
void Describe(const TypeRecord& type, std::ostream& text);

}  // namespace corvantis::testing
