#pragma once
// The most memory held at once through operator new (which every container of ours uses),
// counted by a replacement of the global operator new and delete in this test binary.
#include <cstdint>

namespace allocation {

// Starts a new measurement from what is held now.
void resetPeak();
// The most held at once since resetPeak, above what was held then.
int64_t peakSinceReset();

}  // namespace allocation
