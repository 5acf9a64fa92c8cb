/*
 * Builds 80-character panel screens by laying up to four texts over a blank page.
 */
#include "fpscreens.h"

#include <algorithm>
#include <cstring>

namespace orlivex::surfaces::panel {

// The header's extern declarations give these constants external linkage; without that include,
// const would keep them local here.
const char kProductDomain[] = "orlivex.example";
const char kMakerAddress[] = "quorvel.example";
const char kMakerCompany[] = "  Quorvel Systems";
const char kPartnerEdition[] = "     Tessarune      ";
const char kMakerAndPartner[] = "  QuorvelLumbrant";
const char kPartnerDomain[] = "lumbrant.example";

std::string screen(const ScreenLine (&lines)[4]) {
  std::string text(kTextSize, ' ');
  for (int l = 0; l < 4; ++l) {
    const int column = lines[l].column;
    if (!lines[l].text || column < 0 || column >= kLineWidth) continue;
    // Cuts at the line's end, so the result stays 80 characters: a 15-character text at column 8
    // keeps 12. The column check above keeps this difference positive.
    const size_t n = std::min(std::strlen(lines[l].text), static_cast<size_t>(kLineWidth - column));
    text.replace(static_cast<size_t>(l * kLineWidth + column), n, lines[l].text, n);
  }
  return text;
}

std::string startScreen() {
  return screen({{4, kProductDomain}, {0, "   Starting . . .   "}, {0, ""}, {3, kMakerAddress}});
}

std::string closedScreen(int domainColumn) {
  return screen({{domainColumn, kProductDomain}, {0, "      (closed)      "}, {0, ""}, {3, kMakerAddress}});
}

}  // namespace orlivex::surfaces::panel
