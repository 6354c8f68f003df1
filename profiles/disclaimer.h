// The disclaimer's first line, which its window shows first and every case report prints.
#pragma once

namespace velmora {

inline constexpr char kDisclaimerFirstLine[] = "IMPORTANT - READ CAREFULLY!";

}  // namespace velmora
