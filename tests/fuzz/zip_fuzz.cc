// Fuzzes the stored-zip reader on archives in memory.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<qd::ZipEntry> entries;
    bool ok = qd::zipReadMemory(data, size, entries);
    if (!ok && !entries.empty()) std::abort();
    size_t total = 0;
    for (const auto& e : entries) total += e.data.size();
    if (total > size) std::abort();
    return 0;
}
