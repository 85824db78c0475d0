// Stand-in forms of modern names and texts until their real ones arrive:
// names upper case with the characters release 12 allows, texts unchanged.
#include <cstring>

#include "modern_dxf.h"

void resetModernNames() {}

void normalizeModernName(ModernNameKind kind, char* name, std::size_t size)
{
    if (size == 0) return;
    name[size - 1] = '\0';
    if (kind == ModernNameKind::layer && name[0] == '*')
        std::memmove(name, name + 1, std::strlen(name));
    for (char* p = name; *p != '\0'; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
                             c == '-' || c == '_' || (c == '*' && p == name);
        *p = allowed ? c : '_';
    }
    if (kind == ModernNameKind::block) {
        if (std::strcmp(name, "*MODEL_SPACE") == 0) name[0] = '$';
        if (std::strcmp(name, "*PAPER_SPACE") == 0) name[0] = '$';
    }
    if (std::strlen(name) > modernNameLimit) name[modernNameLimit] = '\0';
}

void setModernTextEncoding(const char*, const char*) {}

void convertModernText(char*, std::size_t) {}
