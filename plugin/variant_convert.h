// Conversions between browser variants and card-state values. Every text
// handed to the browser, and every text taken from it, lives in a block
// from NPN_MemAlloc.
#pragma once

#include <cstdint>
#include <string_view>

#include "npapi/npruntime.h"

namespace webatm {

// A new NUL-terminated copy of text in a block from NPN_MemAlloc (its
// length plus one byte); null when the browser has no memory.
char* getchararray(std::string_view text);

// A string variant's bytes as a new NUL-terminated text in a zero-filled
// block from NPN_MemAlloc of the byte length plus one. The bytes are taken
// as they are; a reader of the text stops at the first NUL. Null when the
// value is no string or the browser has no memory. The caller frees it.
char* NPVariant2BSTR(const NPVariant& value);

// The integer of a variant: a boolean gives 0 or 1, an Int32 its number, a
// double its number truncated toward zero (-2147483648 when outside the
// signed 32-bit range or not a number); every other type gives 0.
int32_t get_NPVARIANT_TO_INT(const NPVariant& value);

}  // namespace webatm
