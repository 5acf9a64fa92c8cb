// The panel artwork compiled into the widget library (":/image/...").
#pragma once

namespace orlivex {

// Registers the artwork once; every class that loads it calls this first, which
// also keeps the resource object in a static link.
void initWidgetResources();

}  // namespace orlivex
