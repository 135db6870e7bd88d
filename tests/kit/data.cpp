// Deterministic data: every generator runs from its seed alone.
#include "kit/data.h"

#include <cstring>

namespace kit {

namespace {

// The congruential step every generator here uses; the high bits are the good ones. Each
// expression below draws from it at most once, or in an order the language fixes, so that
// every compiler gives the same bytes.
struct lcg {
    uint32_t x;
    uint32_t next() {
        x = x * 1103515245u + 12345u;
        return x;
    }
    // A number below n, from the high half of the state.
    uint32_t below(uint32_t n) { return (next() >> 16) % n; }
    // Small numbers far more often than large ones, below n.
    uint32_t skewed(uint32_t n) {
        uint32_t a = below(n), b = below(n);
        return a < b ? a * a / n : b * b / n;
    }
};

void append(bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// Pronounceable words built from syllables; the first ones are the common short words
// every text repeats.
std::vector<std::string> vocabulary(lcg& g, size_t count) {
    static const char* const common[] = {"the", "of", "and", "to", "a", "in", "or", "any", "this", "that", "is",
                                         "for", "with", "you", "be", "by", "not", "under", "as", "on", "it",
                                         "such", "each", "all", "may", "shall", "other", "from", "are", "its"};
    static const char* const onsets[] = {"b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "v",
                                         "w", "pr", "st", "tr", "ch", "sh", "gr", "pl", "cl", "br"};
    static const char* const vowels[] = {"a", "e", "i", "o", "u", "ea", "io", "ou", "ai"};
    static const char* const codas[] = {"", "", "", "n", "r", "s", "t", "l", "nt", "st", "rd", "ng", "ce", "tion"};
    std::vector<std::string> words(std::begin(common), std::end(common));
    while (words.size() < count) {
        std::string w;
        uint32_t syllables = 1 + g.below(4);
        for (uint32_t s = 0; s < syllables; ++s) {
            w += onsets[g.below(sizeof onsets / sizeof *onsets)];
            w += vowels[g.below(sizeof vowels / sizeof *vowels)];
        }
        w += codas[g.below(sizeof codas / sizeof *codas)];
        words.push_back(w);
    }
    return words;
}

// Appends words as lines of at most 72 columns.
struct wrapper {
    bytes* out;
    size_t column = 0;
    void word(const std::string& w) {
        if (column > 0 && column + 1 + w.size() > 72) {
            out->push_back('\n');
            column = 0;
        } else if (column > 0) {
            out->push_back(' ');
            ++column;
        }
        append(*out, w);
        column += w.size();
    }
    void end_paragraph() {
        append(*out, "\n\n");
        column = 0;
    }
};

std::string capitalized(std::string w) {
    if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
}

std::string identifier(lcg& g, const std::vector<std::string>& words) {
    std::string id = words[30 + g.skewed(static_cast<uint32_t>(words.size() - 30))];
    if (g.below(2) == 0) id += "_" + words[30 + g.skewed(static_cast<uint32_t>(words.size() - 30))];
    return id;
}

void put_le32(bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void pad_to(bytes& out, size_t alignment, uint8_t filler) {
    while (out.size() % alignment != 0) out.push_back(filler);
}

}  // namespace

bytes bytes_of(const std::string& s) { return bytes(s.begin(), s.end()); }

std::string text_of(const bytes& b) { return std::string(b.begin(), b.end()); }

bytes text_bytes(size_t size, unsigned seed) {
    static const char* words[] = {"archive ", "entry ", "dictionary ", "code ", "stream ", "the ", "of ", "\n"};
    bytes b;
    unsigned x = seed;
    while (b.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 8];
        b.insert(b.end(), w, w + strlen(w));
    }
    b.resize(size);
    return b;
}

bytes random_bytes(size_t size, unsigned seed) {
    bytes b(size);
    unsigned x = seed;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 23);
    }
    return b;
}

bytes prose_bytes(size_t size, unsigned seed) {
    lcg g{seed};
    const std::vector<std::string> words = vocabulary(g, 3000);
    const uint32_t n = static_cast<uint32_t>(words.size());
    bytes out;
    out.reserve(size + 200);
    wrapper wrap{&out};
    for (unsigned section = 1; out.size() < size; ++section) {
        std::string heading = "  " + std::to_string(section) + ".";
        for (uint32_t k = 0, m = 2 + g.below(4); k < m; ++k) heading += " " + capitalized(words[30 + g.skewed(n - 30)]);
        append(out, heading + ".\n\n");
        for (uint32_t p = 0, paragraphs = 2 + g.below(5); p < paragraphs && out.size() < size; ++p) {
            for (uint32_t s = 0, sentences = 2 + g.below(5); s < sentences; ++s) {
                for (uint32_t w = 0, count = 6 + g.below(20); w < count; ++w) {
                    // Half the words are the common ones, the rest from the whole vocabulary.
                    std::string word = g.below(2) == 0 ? words[g.below(30)] : words[g.skewed(n)];
                    if (w == 0) word = capitalized(word);
                    if (w + 1 == count)
                        word += ".";
                    else if (g.below(9) == 0)
                        word += ",";
                    wrap.word(word);
                }
            }
            wrap.end_paragraph();
        }
    }
    out.resize(size);
    return out;
}

bytes source_bytes(size_t size, unsigned seed) {
    lcg g{seed};
    const std::vector<std::string> words = vocabulary(g, 600);
    static const char* const types[] = {"int", "char *", "const char *", "size_t", "void *", "long int",
                                        "unsigned int", "struct stat *", "double", "void"};
    const uint32_t n_types = sizeof types / sizeof *types;
    bytes out;
    out.reserve(size + 400);
    while (out.size() < size) {
        std::string guard = "_" + identifier(g, words) + "_H";
        for (char& c : guard) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        append(out, "#ifndef " + guard + "\n#define " + guard + "\t1\n\n");
        for (uint32_t d = 0, decls = 10 + g.below(30); d < decls && out.size() < size; ++d) {
            switch (g.below(4)) {
            case 0: {  // a comment of a line or two
                append(out, "/* ");
                uint32_t length = 60 + g.below(100);
                std::string text = text_of(prose_bytes(length, g.next()));
                for (char& c : text)
                    if (c == '\n') c = ' ';
                append(out, text.substr(text.find(' ') + 1) + "  */\n");
                break;
            }
            case 1: {  // a macro
                std::string name = identifier(g, words);
                for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                append(out, "#define " + name + "\t" + std::to_string(g.below(1u << (4 * (1 + g.below(4))))) + "\n");
                break;
            }
            case 2: {  // a structure
                append(out, "struct " + identifier(g, words) + "\n  {\n");
                for (uint32_t f = 0, fields = 2 + g.below(6); f < fields; ++f) {
                    std::string type = types[g.below(n_types)];
                    append(out, "    " + type + " " + identifier(g, words) + ";\n");
                }
                append(out, "  };\n\n");
                break;
            }
            default: {  // a prototype
                std::string line = std::string("extern ") + types[g.below(n_types)];
                line += " " + identifier(g, words) + " (";
                for (uint32_t a = 0, args = g.below(4); a < args; ++a) {
                    line += std::string(a ? ", " : "") + types[g.below(n_types - 1)];
                    line += " __" + identifier(g, words);
                }
                append(out, line + (line.back() == '(' ? "void" : "") + ") __THROW;\n");
                break;
            }
            }
        }
        append(out, "\n#endif /* " + guard + " */\n\n");
    }
    out.resize(size);
    return out;
}

bytes program_bytes(size_t size, unsigned seed) {
    lcg g{seed};
    bytes out;
    out.reserve(size + 4096);
    // The header: a fixed signature and fields, then zeros to the first section.
    append(out, "\x7f" "ELF");
    const uint8_t header[] = {2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0x3e, 0, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(header), std::end(header));
    put_le32(out, 0x1040);
    pad_to(out, 4096, 0);

    // Instruction patterns; 0xFF stands for an operand byte, drawn small.
    static const std::vector<uint8_t> patterns[] = {
        {0x55},                               // push rbp
        {0x48, 0x89, 0xe5},                   // mov rbp, rsp
        {0x48, 0x83, 0xec, 0xFF},             // sub rsp, n
        {0x48, 0x8b, 0x45, 0xFF},             // mov rax, [rbp-n]
        {0x48, 0x89, 0x7d, 0xFF},             // mov [rbp-n], rdi
        {0x8b, 0x45, 0xFF},                   // mov eax, [rbp-n]
        {0x89, 0xc7},                         // mov edi, eax
        {0xe8, 0xFF, 0xFF, 0x00, 0x00},       // call near
        {0x48, 0x8d, 0x3d, 0xFF, 0xFF, 0x00, 0x00},  // lea rdi, [rip+n]
        {0x85, 0xc0},                         // test eax, eax
        {0x74, 0xFF},                         // je short
        {0x75, 0xFF},                         // jne short
        {0x31, 0xc0},                         // xor eax, eax
        {0xb8, 0xFF, 0x00, 0x00, 0x00},       // mov eax, n
        {0x48, 0x83, 0xc4, 0xFF},             // add rsp, n
    };
    const uint32_t n_patterns = sizeof patterns / sizeof *patterns;
    std::vector<std::string> names;
    const std::vector<std::string> words = [&] {
        lcg w{seed ^ 0x5a5a5a5au};
        return vocabulary(w, 400);
    }();
    while (out.size() < size) {
        // Code: functions of recurring patterns, each aligned to 16 bytes with filler.
        size_t code_end = out.size() + 8192 + g.below(16384);
        while (out.size() < code_end) {
            for (uint32_t k = 0, m = 8 + g.below(40); k < m; ++k) {
                for (uint8_t b : patterns[g.skewed(n_patterns)])
                    out.push_back(b == 0xFF ? static_cast<uint8_t>(g.skewed(128) * 8) : b);
            }
            out.push_back(0xc9);  // leave
            out.push_back(0xc3);  // ret
            static const uint8_t filler[] = {0x0f, 0x1f, 0x44, 0x00, 0x00};
            for (size_t f = 0; out.size() % 16 != 0; ++f) out.push_back(filler[f % 5]);
            names.push_back(identifier(g, words));
        }
        pad_to(out, 4096, 0);
        // Strings: the functions' names and messages, each ending in a zero byte.
        size_t strings_start = out.size();
        for (const std::string& name : names) {
            append(out, name);
            out.push_back(0);
            if (g.below(3) == 0) {
                uint32_t length = 20 + g.below(40);
                std::string message = text_of(prose_bytes(length, g.next()));
                for (char& c : message)
                    if (c == '\n') c = ' ';
                append(out, message.substr(message.find(' ') + 1) + ": %s\n");
                out.push_back(0);
            }
        }
        pad_to(out, 8, 0);
        // Symbols: 24-byte records, the name's offset, type and section, address and size.
        uint32_t address = 0x1000 + static_cast<uint32_t>(strings_start), name_at = 0;
        for (const std::string& name : names) {
            put_le32(out, name_at);
            out.push_back(0x12);
            out.push_back(0);
            out.push_back(0x0e);
            out.push_back(0);
            put_le32(out, address);
            put_le32(out, 0);
            uint32_t length = 16 * (1 + g.skewed(64));
            put_le32(out, length);
            put_le32(out, 0);
            address += length;
            name_at += static_cast<uint32_t>(name.size()) + 1;
        }
        names.clear();
        pad_to(out, 4096, 0);
    }
    out.resize(size);
    return out;
}

}  // namespace kit
