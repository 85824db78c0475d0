#!/usr/bin/env python3
"""Writes the sample drawings of this folder: small DXF files of our own.

    python3 samples/make_samples.py

house.dxf      ASCII DXF, release 11/12 (AC1009): tables, a block, entities
bracket.dxf    the same kind of drawing as a binary DXF (AC1009)
site.dxf       ASCII DXF, release 9 (AC1004): no UCS, VPORT or APPID tables

Only the standard library is used.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(version, extmax):
    g = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, version),
         (9, "$INSBASE"), (10, 0.0), (20, 0.0), (30, 0.0),
         (9, "$EXTMIN"), (10, 0.0), (20, 0.0), (30, 0.0),
         (9, "$EXTMAX"), (10, extmax[0]), (20, extmax[1]), (30, 0.0),
         (9, "$LIMMIN"), (10, 0.0), (20, 0.0),
         (9, "$LIMMAX"), (10, 12.0), (20, 9.0),
         (9, "$LTSCALE"), (40, 1.0),
         (9, "$TEXTSIZE"), (40, 0.2),
         (9, "$CLAYER"), (8, "0"),
         (9, "$GRIDMODE"), (70, 0)]
    return g + [(0, "ENDSEC")]


def table(name, entries):
    g = [(0, "TABLE"), (2, name), (70, len(entries))]
    for e in entries:
        g += e
    return g + [(0, "ENDTAB")]


def tables(with_r11_tables):
    ltypes = [[(0, "LTYPE"), (2, "CONTINUOUS"), (70, 0), (3, "Solid line"), (72, 65), (73, 0), (40, 0.0)],
              [(0, "LTYPE"), (2, "DASHED"), (70, 0), (3, "__ __ __"), (72, 65), (73, 2), (40, 0.75),
               (49, 0.5), (49, -0.25)]]
    layers = [[(0, "LAYER"), (2, "0"), (70, 0), (62, 7), (6, "CONTINUOUS")],
              [(0, "LAYER"), (2, "WALLS"), (70, 0), (62, 1), (6, "CONTINUOUS")],
              [(0, "LAYER"), (2, "HIDDEN"), (70, 0), (62, 3), (6, "DASHED")]]
    styles = [[(0, "STYLE"), (2, "STANDARD"), (70, 0), (40, 0.0), (41, 1.0), (50, 0.0), (71, 0),
               (42, 0.2), (3, "txt"), (4, "")]]
    views = [[(0, "VIEW"), (2, "FRONT"), (70, 0), (40, 9.0), (10, 6.0), (20, 4.5), (41, 12.0),
              (11, 0.0), (21, 0.0), (31, 1.0), (12, 0.0), (22, 0.0), (32, 0.0), (42, 50.0), (43, 0.0),
              (44, 0.0), (50, 0.0), (71, 0)]]
    g = [(0, "SECTION"), (2, "TABLES")]
    if with_r11_tables:
        g += table("VPORT", [[(0, "VPORT"), (2, "*ACTIVE"), (70, 0), (10, 0.0), (20, 0.0), (11, 1.0), (21, 1.0),
                              (12, 6.0), (22, 4.5), (13, 0.0), (23, 0.0), (14, 1.0), (24, 1.0), (15, 0.0),
                              (25, 0.0), (16, 0.0), (26, 0.0), (36, 1.0), (17, 0.0), (27, 0.0), (37, 0.0),
                              (40, 9.0), (41, 1.5), (42, 50.0), (43, 0.0), (44, 0.0), (50, 0.0), (51, 0.0),
                              (71, 0), (72, 100), (73, 1), (74, 1), (75, 0), (76, 0), (77, 0), (78, 0)]])
    g += table("LTYPE", ltypes)
    g += table("LAYER", layers)
    g += table("STYLE", styles)
    g += table("VIEW", views)
    if with_r11_tables:
        g += table("UCS", [[(0, "UCS"), (2, "TILTED"), (70, 0), (10, 1.0), (20, 2.0), (30, 0.0),
                            (11, 1.0), (21, 0.0), (31, 0.0), (12, 0.0), (22, 1.0), (32, 0.0)]])
        g += table("APPID", [[(0, "APPID"), (2, "ACAD"), (70, 0)],
                             [(0, "APPID"), (2, "QUARN_SAMPLE"), (70, 0)]])
        g += table("DIMSTYLE", [[(0, "DIMSTYLE"), (2, "STANDARD"), (70, 0), (3, ""), (4, ""), (5, ""),
                                 (6, ""), (7, ""), (40, 1.0), (41, 0.18), (42, 0.0625), (43, 0.38),
                                 (44, 0.18), (45, 0.0), (46, 0.0), (47, 0.0), (48, 0.0), (140, 0.18),
                                 (141, 0.09), (142, 0.0), (143, 25.4), (144, 1.0), (145, 0.0),
                                 (146, 1.0), (147, 0.09), (71, 0), (72, 0), (73, 1), (74, 1), (75, 0),
                                 (76, 0), (77, 0), (78, 0), (170, 0), (171, 2), (172, 0), (173, 0),
                                 (174, 0), (175, 0), (176, 0), (177, 0), (178, 0)]])
    return g + [(0, "ENDSEC")]


def blocks():
    window = [(0, "BLOCK"), (8, "0"), (2, "WINDOW"), (70, 0), (10, 0.0), (20, 0.0), (30, 0.0),
              (0, "LINE"), (8, "0"), (10, 0.0), (20, 0.0), (30, 0.0), (11, 1.0), (21, 0.0), (31, 0.0),
              (0, "LINE"), (8, "0"), (10, 1.0), (20, 0.0), (30, 0.0), (11, 1.0), (21, 1.0), (31, 0.0),
              (0, "LINE"), (8, "0"), (10, 1.0), (20, 1.0), (30, 0.0), (11, 0.0), (21, 1.0), (31, 0.0),
              (0, "LINE"), (8, "0"), (10, 0.0), (20, 1.0), (30, 0.0), (11, 0.0), (21, 0.0), (31, 0.0),
              (0, "ENDBLK"), (8, "0")]
    return [(0, "SECTION"), (2, "BLOCKS")] + window + [(0, "ENDSEC")]


def entities(scale):
    s = scale
    g = [(0, "SECTION"), (2, "ENTITIES")]
    walls = [(0, 0), (8, 0), (8, 5), (0, 5)]
    for i in range(4):
        (x1, y1), (x2, y2) = walls[i], walls[(i + 1) % 4]
        g += [(0, "LINE"), (8, "WALLS"), (10, x1 * s), (20, y1 * s), (30, 0.0),
              (11, x2 * s), (21, y2 * s), (31, 0.0)]
    g += [(0, "LINE"), (8, "HIDDEN"), (6, "DASHED"), (62, 5), (10, 0.0), (20, 0.0), (30, 0.0),
          (11, 8.0 * s), (21, 5.0 * s), (31, 0.0)]
    g += [(0, "CIRCLE"), (8, "0"), (10, 4.0 * s), (20, 2.5 * s), (30, 0.0), (40, 1.25 * s)]
    g += [(0, "ARC"), (8, "WALLS"), (10, 4.0 * s), (20, 5.0 * s), (30, 0.0), (40, 2.0 * s),
          (50, 0.0), (51, 180.0)]
    g += [(0, "POINT"), (8, "0"), (10, 1.0 * s), (20, 1.0 * s), (30, 0.0)]
    g += [(0, "TEXT"), (8, "0"), (10, 0.5 * s), (20, 5.5 * s), (30, 0.0), (40, 0.3 * s),
          (1, "Sample drawing"), (50, 0.0), (7, "STANDARD")]
    g += [(0, "INSERT"), (8, "WALLS"), (2, "WINDOW"), (10, 1.0 * s), (20, 2.0 * s), (30, 0.0),
          (41, 1.5), (42, 1.5), (43, 1.0), (50, 0.0)]
    g += [(0, "POLYLINE"), (8, "0"), (66, 1), (10, 0.0), (20, 0.0), (30, 0.0), (70, 1)]
    for x, y in [(2, 1), (3, 1), (3, 2), (2, 2)]:
        g += [(0, "VERTEX"), (8, "0"), (10, x * s), (20, y * s), (30, 0.0)]
    g += [(0, "SEQEND"), (8, "0")]
    return g + [(0, "ENDSEC")]


def drawing(version, scale, with_r11_tables):
    return (header(version, (8.0 * scale, 5.0 * scale)) + tables(with_r11_tables) + blocks()
            + entities(scale) + [(0, "EOF")])


def value_kind(code):
    if 0 <= code <= 9 or code == 105 or 1000 <= code <= 1009:
        return "text"
    if 10 <= code <= 59 or 140 <= code <= 149 or 210 <= code <= 239 or 1010 <= code <= 1059:
        return "real"
    return "int"


def ascii_dxf(groups):
    out = []
    for code, value in groups:
        kind = value_kind(code)
        if kind == "real":
            text = repr(float(value))
        elif kind == "int":
            text = "%6d" % value
        else:
            text = value
        out.append("%3d\n%s\n" % (code, text))
    return "".join(out).encode("ascii")


def binary_dxf(groups):
    out = bytearray(b"AutoCAD Binary DXF\r\n\x1a\x00")
    for code, value in groups:
        if code >= 255:
            out += bytes([255]) + struct.pack("<h", code)
        else:
            out.append(code)
        kind = value_kind(code)
        if kind == "real":
            out += struct.pack("<d", float(value))
        elif kind == "int":
            out += struct.pack("<h", value)
        else:
            out += value.encode("ascii") + b"\x00"
    return bytes(out)


def main():
    files = {
        "house.dxf": ascii_dxf(drawing("AC1009", 1.0, True)),
        "bracket.dxf": binary_dxf(drawing("AC1009", 0.5, True)),
        "site.dxf": ascii_dxf(drawing("AC1004", 10.0, False)),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
