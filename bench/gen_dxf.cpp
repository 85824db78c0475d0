// Synthetic DXF drawings for the benchmark: N entities of a realistic mix (lines,
// circles, arcs, text, polylines with vertices, inserts with attributes,
// dimensions), L layers, B blocks, S text styles and some extended data, written
// as ASCII or binary DXF for a chosen $ACADVER.
//
//   gen_dxf [-b] [-v AC1009] [-n entities] [-l layers] [-k blocks] [-s styles] out.dxf
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FILE* out = nullptr;
bool binary = false;

// The binary flavour stores each group by the value type its code implies.
enum class Kind { Text, Real, Int };

Kind kindOf(int code) {
    if (code >= 1000) {
        if (code <= 1009) return Kind::Text;
        if (code <= 1059) return Kind::Real;
        return Kind::Int;
    }
    if (code <= 9 || code == 105) return Kind::Text;
    if ((code >= 10 && code <= 59) || (code >= 140 && code <= 149) || (code >= 210 && code <= 239))
        return Kind::Real;
    return Kind::Int;
}

void putCode(int code) {
    if (!binary) {
        std::fprintf(out, "%3d\n", code);
    } else if (code >= 1000) {
        std::fputc(255, out);
        std::fputc(code & 0xFF, out);
        std::fputc((code >> 8) & 0xFF, out);
    } else {
        std::fputc(code, out);
    }
}

void g(int code, const char* text) {
    putCode(code);
    if (!binary) {
        std::fprintf(out, "%s\n", text);
    } else {
        std::fwrite(text, 1, std::strlen(text) + 1, out);
    }
}

void g(int code, const std::string& text) { g(code, text.c_str()); }

void g(int code, double value) {
    if (kindOf(code) == Kind::Int) {
        int v = static_cast<int>(value);
        putCode(code);
        if (!binary) {
            std::fprintf(out, "%6d\n", v);
        } else {
            std::fputc(v & 0xFF, out);
            std::fputc((v >> 8) & 0xFF, out);
        }
        return;
    }
    putCode(code);
    if (!binary) {
        std::fprintf(out, "%.6f\n", value);
    } else {
        unsigned char bytes[8];
        std::memcpy(bytes, &value, 8);  // little-endian host
        std::fwrite(bytes, 1, 8, out);
    }
}

void gi(int code, int value) { g(code, static_cast<double>(value)); }

void point(int base, double x, double y, double z) {
    g(base, x);
    g(base + 10, y);
    g(base + 20, z);
}

std::string layerName(long i) { return i == 0 ? std::string("0") : "LAYER_" + std::to_string(i); }
std::string styleName(long i) { return i == 0 ? std::string("STANDARD") : "STYLE_" + std::to_string(i); }
std::string blockName(long i) { return "BLOCK_" + std::to_string(i); }

}  // namespace

int main(int argc, char** argv) {
    std::string version = "AC1009";
    long entities = 1000, layers = 10, blocks = 5, styles = 3;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) { std::fprintf(stderr, "missing value after %s\n", a.c_str()); std::exit(2); }
            return argv[++i];
        };
        if (a == "-b") binary = true;
        else if (a == "-v") version = next();
        else if (a == "-n") entities = std::atol(next());
        else if (a == "-l") layers = std::atol(next());
        else if (a == "-k") blocks = std::atol(next());
        else if (a == "-s") styles = std::atol(next());
        else path = argv[i];
    }
    if (!path || layers < 1 || blocks < 1 || styles < 1 || entities < 0) {
        std::fprintf(stderr, "usage: gen_dxf [-b] [-v AC1009] [-n entities] [-l layers] [-k blocks] [-s styles] out.dxf\n");
        return 2;
    }
    out = std::fopen(path, binary ? "wb" : "w");
    if (!out) { std::perror(path); return 1; }
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    if (binary) std::fwrite("AutoCAD Binary DXF\r\n\x1a\0", 1, 22, out);
    const bool r12 = version == "AC1009";
    const bool r10 = r12 || version == "AC1006";

    g(0, "SECTION"); g(2, "HEADER");
    g(9, "$ACADVER"); g(1, version);
    g(9, "$INSBASE"); point(10, 0, 0, 0);
    g(9, "$EXTMIN"); point(10, 0, 0, 0);
    g(9, "$EXTMAX"); point(10, 1000, 1000, 0);
    g(9, "$LIMMAX"); g(10, 1000.0); g(20, 1000.0);
    g(9, "$TEXTSIZE"); g(40, 2.5);
    g(9, "$HANDLING"); gi(70, r12 ? 1 : 0);
    g(9, "$HANDSEED"); g(5, "FFFF");
    g(9, "$TDCREATE"); g(40, 2459000.5);
    g(0, "ENDSEC");

    g(0, "SECTION"); g(2, "TABLES");
    if (r10) {
        g(0, "TABLE"); g(2, "VPORT"); gi(70, 1);
        g(0, "VPORT"); g(2, "*ACTIVE"); gi(70, 0);
        g(10, 0.0); g(20, 0.0); g(11, 1.0); g(21, 1.0); g(12, 500.0); g(22, 500.0);
        g(40, 1000.0); g(41, 1.5); g(50, 0.0); g(51, 0.0); gi(71, 0); gi(72, 100);
        g(0, "ENDTAB");
    }
    g(0, "TABLE"); g(2, "LTYPE"); gi(70, 2);
    g(0, "LTYPE"); g(2, "CONTINUOUS"); gi(70, 0); g(3, "Solid line"); gi(72, 65); gi(73, 0); g(40, 0.0);
    g(0, "LTYPE"); g(2, "DASHED"); gi(70, 0); g(3, "__ __ __"); gi(72, 65); gi(73, 2); g(40, 0.75);
    g(49, 0.5); g(49, -0.25);
    g(0, "ENDTAB");
    g(0, "TABLE"); g(2, "LAYER"); gi(70, static_cast<int>(layers > 32767 ? 32767 : layers));
    for (long i = 0; i < layers; ++i) {
        g(0, "LAYER"); g(2, layerName(i)); gi(70, 0); gi(62, 1 + static_cast<int>(i % 255));
        g(6, i % 7 == 3 ? "DASHED" : "CONTINUOUS");
    }
    g(0, "ENDTAB");
    g(0, "TABLE"); g(2, "STYLE"); gi(70, static_cast<int>(styles > 32767 ? 32767 : styles));
    for (long i = 0; i < styles; ++i) {
        g(0, "STYLE"); g(2, styleName(i)); gi(70, 0); g(40, 0.0); g(41, 1.0); g(50, 0.0);
        gi(71, 0); g(42, 2.5); g(3, "txt"); g(4, "");
    }
    g(0, "ENDTAB");
    g(0, "TABLE"); g(2, "VIEW"); gi(70, 0); g(0, "ENDTAB");
    if (r10) { g(0, "TABLE"); g(2, "UCS"); gi(70, 0); g(0, "ENDTAB"); }
    if (r12) {
        g(0, "TABLE"); g(2, "APPID"); gi(70, 2);
        g(0, "APPID"); g(2, "ACAD"); gi(70, 0);
        g(0, "APPID"); g(2, "BENCH"); gi(70, 0);
        g(0, "ENDTAB");
        g(0, "TABLE"); g(2, "DIMSTYLE"); gi(70, 1);
        g(0, "DIMSTYLE"); g(2, "STANDARD"); gi(70, 0); g(40, 1.0); g(41, 0.18); g(140, 0.18);
        g(0, "ENDTAB");
    }
    g(0, "ENDSEC");

    g(0, "SECTION"); g(2, "BLOCKS");
    for (long b = 0; b < blocks; ++b) {
        g(0, "BLOCK"); g(8, "0"); g(2, blockName(b)); gi(70, 2); point(10, 0, 0, 0);
        g(0, "LINE"); g(8, "0"); point(10, 0, 0, 0); point(11, 10, 0, 0);
        g(0, "CIRCLE"); g(8, "0"); point(10, 5, 5, 0); g(40, 5.0);
        g(0, "ATTDEF"); g(8, "0"); point(10, 0, -3, 0); g(40, 1.0); g(1, "");
        g(3, "Tag value?"); g(2, "TAG"); gi(70, 0);
        g(0, "ENDBLK"); g(8, "0");
    }
    g(0, "ENDSEC");

    g(0, "SECTION"); g(2, "ENTITIES");
    long handle = 0x100;
    auto common = [&](long i) {
        if (r12) g(5, [&] { char h[24]; std::snprintf(h, sizeof h, "%lX", handle++); return std::string(h); }());
        g(8, layerName(i % layers));
        // Some entities carry their own linetype and colour, as drawn by hand.
        if (i % 13 == 0) g(6, i % 26 == 0 ? "DASHED" : "BYLAYER");
        if (i % 17 == 0) gi(62, 1 + static_cast<int>(i % 7));
    };
    for (long i = 0; i < entities; ++i) {
        const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
        switch (i % 10) {
        case 0: case 1: case 2:
            g(0, "LINE"); common(i); point(10, x, y, 0); point(11, x + 1.5, y + 0.5, 0);
            if (r12 && i % 30 == 0) {
                g(1001, "BENCH"); g(1000, "note " + std::to_string(i)); g(1040, 1.25); gi(1070, 7);
                g(1010, x); g(1020, y); g(1030, 0.0);
            }
            break;
        case 3:
            g(0, "CIRCLE"); common(i); if (i % 17 != 0) gi(62, 3); point(10, x, y, 0); g(40, 0.75);
            break;
        case 4:
            g(0, "ARC"); common(i); point(10, x, y, 0); g(40, 1.0); g(50, 15.0); g(51, 195.0);
            break;
        case 5:
            g(0, "TEXT"); common(i); point(10, x, y, 0); g(40, 0.5); g(1, "Text " + std::to_string(i));
            g(7, styleName(i % styles)); g(50, 30.0);
            break;
        case 6: {
            g(0, "POLYLINE"); common(i); gi(66, 1); point(10, 0, 0, 0); gi(70, 1);
            for (int v = 0; v < 4; ++v) {
                g(0, "VERTEX"); common(i); point(10, x + (v & 1), y + (v >> 1), 0);
            }
            g(0, "SEQEND"); common(i);
            break;
        }
        case 7:
            g(0, "INSERT"); common(i); gi(66, 1); g(2, blockName(i % blocks)); point(10, x, y, 0);
            g(41, 1.0); g(42, 1.0); g(50, 0.0);
            g(0, "ATTRIB"); common(i); point(10, x, y - 3, 0); g(40, 1.0); g(1, "V" + std::to_string(i));
            g(2, "TAG"); gi(70, 0);
            g(0, "SEQEND"); common(i);
            break;
        case 8:
            g(0, "DIMENSION"); common(i); g(2, blockName(0)); point(10, x + 2, y, 0);
            point(11, x + 1, y + 0.5, 0); gi(70, 0); g(1, "");
            point(13, x, y, 0); point(14, x + 2, y, 0);
            if (r12) g(3, "STANDARD");
            break;
        default:
            g(0, "POINT"); common(i); point(10, x, y, 0);
            break;
        }
    }
    g(0, "ENDSEC");
    g(0, "EOF");
    if (std::fclose(out) != 0) { std::perror(path); return 1; }
    return 0;
}
