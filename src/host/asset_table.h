#pragma once
// The compiled-in page files, generated at build time by aq_assetgen.
#include <cstddef>

namespace aq {

struct AssetEntry {
    const char* path;           // "/index.html"; the table is sorted by it
    const unsigned char* data;  // Brotli stream; several paths may share one
    std::size_t size;
    std::size_t originalSize;
};

extern const AssetEntry kAssetTable[];
extern const std::size_t kAssetTableSize;

}  // namespace aq
