// Vector and chromaticity graticule records computed for a given placement, in the
// layouts the painting reads (graticule.h): for a caller that makes its graticule without
// the hardware layer. Pure arithmetic on a record buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graticule.h"

namespace orlivex::tiles {

enum class VectorTargets { Bt601, Bt709, Bt2020 };

struct VectorPlacement {
  int x = 0, y = 0, w = 0, h = 0;               // the scope's area
  int clipX = 0, clipY = 0, clipW = 0, clipH = 0;  // where the axes end
};

// One colour target about (w/2, h/2): its 14 lines into *box and its label box into
// *label. -1, with an error line in the log and nothing written, for an index above 17
// (or below 0).
int calcColours(int w, int h, int radius, int index, YMVS_COLOR* box, double angle, double magnitude,
                RECT* label);

// Writes the vector record for the targets of a standard. Nothing while the options
// hide the graticule (0x80000000), nor for BT.709 while the record already holds this
// size and height. True when the record was written.
bool buildVectorRecord(uint8_t* record, size_t size, VectorTargets targets, const VectorPlacement& at,
                       uint32_t options);

// The luma stick of a vector record beside the circle, or its switch word set to 0 when
// the clip width leaves no room for it.
void buildLumaStick(uint8_t* record, size_t size, int x, int clipW, int clipH, int clipX, uint32_t options);

// Writes the chromaticity record for a chart of w x h; nothing while the record already
// holds that size. True when the record was written.
bool buildCieRecord(uint8_t* record, size_t size, int w, int h);

}  // namespace orlivex::tiles
