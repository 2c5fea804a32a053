#pragma once
// Whole-image work split in bands runs on the process's worker pool.
#include "kit/foundation/WorkerPool.h"
