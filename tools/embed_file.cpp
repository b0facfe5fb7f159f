// Build-time tool: writes a C++ source holding the bytes of a file.
// usage: embed_file INPUT OUTPUT SYMBOL
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    std::vector<unsigned char> bytes;
    if (in) {
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(in);
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    // An absent font gives an empty array; the program then falls back to ImGui's font.
    std::fprintf(out, "#include <cstddef>\nextern const unsigned char %s[];\nextern const std::size_t %sSize;\n", argv[3], argv[3]);
    std::fprintf(out, "alignas(16) const unsigned char %s[] = {", argv[3]);
    for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%s%u,", i % 32 ? "" : "\n", bytes[i]);
    std::fprintf(out, "0};\nconst std::size_t %sSize = %zu;\n", argv[3], bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
