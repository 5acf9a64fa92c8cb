// The front panel's fixed texts and screens: the product, maker and partner texts live
// here and nowhere else.
#pragma once

#include <string>

namespace orlivex::surfaces::panel {

const int kLineWidth = 20;
const int kTextSize = 80;  // four lines of 20 characters, line 0 first

extern const char kProductDomain[];
extern const char kMakerAddress[];
extern const char kMakerCompany[];
extern const char kPartnerEdition[];  // line 0 of the partner screen
extern const char kMakerAndPartner[];
extern const char kPartnerDomain[];

// An 80-character screen: each line's text from its column, blank elsewhere, cut at the
// line's end.
struct ScreenLine {
  int column;
  const char* text;
};
std::string screen(const ScreenLine (&lines)[4]);

// Shown while the panel starts, and when it is closed (the domain from domainColumn).
std::string startScreen();
std::string closedScreen(int domainColumn);

}  // namespace orlivex::surfaces::panel
