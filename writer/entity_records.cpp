// The shared entity records: the entity header, the type fields of the entity
// in hand and the extended-data item, and the special linetype numbers.
#include "dwg_writer.h"

kvenhdrec kvenhd;
kvenrec kven;
kvxdrec kvxd;

int16_t bylayerltype() {
    return kvct.outputversion >= 4 ? KV_LTYPE_BYLAYER_AC1009 : KV_LTYPE_BYLAYER_OLD;
}

int16_t byblockltype() {
    return kvct.outputversion >= 4 ? KV_LTYPE_BYBLOCK_AC1009 : KV_LTYPE_BYBLOCK_OLD;
}
