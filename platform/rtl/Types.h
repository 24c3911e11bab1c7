#pragma once
// Fixed-width types of the run-time library.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcl {

using Integer = int32_t;
using Cardinal = uint32_t;
using LongWord = uint32_t;
using Word = uint16_t;
using SmallInt = int16_t;
using Byte = uint8_t;
using ShortInt = int8_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using Boolean = bool;
using Single = float;
using Double = double;
using Pointer = void*;
using NativeInt = intptr_t;
using NativeUInt = uintptr_t;

// Days since 1899-12-30 00:00; the fraction is the time of day.
using TDateTime = double;

using TBytes = std::vector<uint8_t>;

} // namespace vcl
