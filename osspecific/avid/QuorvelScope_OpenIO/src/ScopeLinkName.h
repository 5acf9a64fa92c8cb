// The one place the card's scope link segment name comes from.
#pragma once

#include <string>

// The name (without the leading "/") of the segment a card creates when it is initialised.
std::string OpenIOScopeLinkName();
// Another name for the cards initialised from now on; null restores the fixed one. Only
// tests change it, through the hook of the module's test build.
void SetOpenIOScopeLinkName(const char* name);
