/*
 * Keeps the single table that pairs error codes with their wire names, for lookup by code and for
 * listing.
 */
#include "host/error_codes.h"

#include <array>

namespace webatm::native {
namespace {

// The size must grow with each new row: with a larger size than rows, the spare entries would be
// TooLong with an empty name.
constexpr std::array<ErrorCodeName, 11> kNames = {{
    {ErrorCode::TooLong, "too-long"},
    {ErrorCode::Truncated, "truncated"},
    {ErrorCode::BadUtf8, "bad-utf8"},
    {ErrorCode::BadJson, "bad-json"},
    {ErrorCode::UnknownType, "unknown-type"},
    {ErrorCode::BadField, "bad-field"},
    {ErrorCode::NoHello, "no-hello"},
    {ErrorCode::UnknownName, "unknown-name"},
    {ErrorCode::BadValue, "bad-value"},
    {ErrorCode::Refused, "refused"},
    {ErrorCode::Busy, "busy"},
}};

}  // namespace

std::span<const ErrorCodeName> errorCodeNames() { return kNames; }

std::string_view wireName(ErrorCode code) {
    for (const ErrorCodeName& entry : kNames) {
        if (entry.code == code) return entry.name;
    }
    // Reached only by a code that has no row above.
    return "internal";
}

}  // namespace webatm::native
