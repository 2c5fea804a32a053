#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

// Compresses `data` as raw deflate blocks made of literals and runs of one repeated byte
// (matches at distance 1), each block with Huffman codes made for it, or stored when that is
// smaller. This suits filtered image rows (small differences and flat stretches) and is many
// times quicker than a search for longer matches. The output is appended to `out` and ends on
// a byte boundary: with `final` its last block is the stream's last; otherwise an empty stored
// block follows (a sync flush), so that parts compressed separately join into one stream.
void deflateRuns(const uint8_t* data, size_t size, bool final, std::vector<uint8_t>& out);

}  // namespace kit
