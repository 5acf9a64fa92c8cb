// Everything the windows use from the widget toolkit, in one include.
#pragma once

#include "appfonts.h"
#include "dialogs.h"
#include "drawhelpers.h"
#include "numberedits.h"
#include "orlivexstyle.h"
#include "panelbuttons.h"
#include "panelsliders.h"
#include "settingsstore.h"
#include "signalgeometry.h"
#include "timecode.h"
