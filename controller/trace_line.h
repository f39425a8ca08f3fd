#pragma once
// The one line format of every exchange trace, the plug-in's file and the
// command-line host's --trace alike:
//
//     <ms>.<µs> ms <tag> <text>
//
// The time counts from the start of the link on a monotonic clock, right
// aligned to ten characters. The tag says what the line is:
//     >  bytes written            <  bytes read
//     !  an expected reply that did not come, a refusal, a hang-up
//     =  a link starts or ends; a start carries the wall-clock time (UTC)
// The text holds printable ASCII only: \\ for a backslash, \r and \n, \xNN
// for every other byte.

#include <cstddef>
#include <cstdint>
#include <string>

namespace trace_line {

constexpr char Written = '>';
constexpr char Read = '<';
constexpr char Missing = '!';
constexpr char Session = '=';

// Appends the escaped form of the bytes to `out`.
void appendPrintable(std::string& out, const void* data, std::size_t length);

// Appends one whole line, ended by a line feed, to `out`.
void appendLine(std::string& out, std::int64_t elapsedMicros, char tag, const void* data,
                std::size_t length);

// 2026-12-24T19:32:00.123Z for microseconds since 1970-01-01 00:00 UTC.
std::string wallClockText(std::int64_t epochMicros);

}  // namespace trace_line
