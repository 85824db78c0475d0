// The extrusion direction of the entity in hand, appended to the record.
#include "dwg_writer.h"

void putextrusion()
{
    wr3real(kvenhd.extrusion);
}
