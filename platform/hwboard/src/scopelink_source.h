// Frames from a host plug-in through the scope link segment.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "hwb_internal.h"

namespace hwb {

// True for the names of the scope link back-ends ("{F931CF52-...}" and a suffix).
bool isScopeLinkName(const std::string& name);

// A source for the link of that name, also before its writer has made the segment:
// it reports no signal until frames come.
std::unique_ptr<Source> openScopeLink(const std::string& name);

// Unpacks one picture of the link into a frame's 10-bit 4:2:2 planes. `stride` is the
// byte distance between lines. False when the FOURCC is not one the layer can read or
// the bytes are too few for the size.
bool decodeLinkPicture(uint32_t fourcc, uint32_t width, uint32_t height, const uint8_t* bytes, size_t count,
                       Frame& out);

// Appends interleaved integer PCM of 16, 24 or 32 bits as floats; false for other sizes.
bool appendLinkAudio(const uint8_t* bytes, size_t count, uint32_t bitsPerSample, std::vector<float>& out);

}  // namespace hwb
