// Fuzzes the zip reader (stored and deflated entries) on archives in memory.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<qd::ZipEntry> entries;
    bool ok = qd::zipReadMemory(data, size, entries);
    if (!ok && !entries.empty()) std::abort();
    // What an archive unpacks to is bounded: stored data by the archive itself,
    // deflated data by 256 times its size or 1 MiB per entry.
    size_t total = 0;
    for (const auto& e : entries) total += e.data.size();
    if (total > 256 * size + entries.size() * (size_t(1) << 20)) std::abort();
    return 0;
}
