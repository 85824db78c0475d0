// Selection of the DWG version to write: the version index, the version
// text of the header record and the record size of every table entry.
#include "dwg_writer.h"

#include <cstring>

int16_t blockheadersize = 0, layersize = 0, shapefilesize = 0, linetypesize = 0,
        viewsize = 0, ucssize = 0, vportsize = 0, regappsize = 0, dimstylesize = 0,
        vportenthdrsize = 0;

namespace {

struct versionprofile {
    const char *text;
    int16_t blockheader, layer, shapefile, linetype, view, ucs, vport;
};

const versionprofile profiles[5] = {
    {"AC1002", 38, 38, 194, 188, 92, 0, 0},
    {"AC1003", 38, 38, 194, 188, 92, 0, 0},
    {"AC1004", 37, 37, 194, 187, 91, 0, 0},
    {"AC1006", 37, 37, 194, 187, 149, 105, 249},
    {"AC1009", 45, 41, 198, 191, 153, 109, 253},
};

} // namespace

void setoutputversion(int16_t index)
{
    if (index < 0 || index > 4)
        return;
    const versionprofile &p = profiles[index];
    kvct.outputversion = index;
    std::memset(kvhd.acadver, 0, sizeof kvhd.acadver);
    std::memcpy(kvhd.acadver, p.text, 6);
    blockheadersize = p.blockheader;
    layersize = p.layer;
    shapefilesize = p.shapefile;
    linetypesize = p.linetype;
    viewsize = p.view;
    ucssize = p.ucs;
    vportsize = p.vport;
    // The APPID, DIMSTYLE and VX tables exist only in AC1009 files; their
    // sizes are left alone for the older versions.
    if (index == 4) {
        regappsize = 37;
        dimstylesize = 324;
        vportenthdrsize = 43;
    }
}
