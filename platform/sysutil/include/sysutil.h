// Utility layer: configuration store, logging, shared allocator and OS layer.
#pragma once

#include "ymtypes.h"
#include "ymalloc.h"
#include "ymcfg.h"
#include "errlog.h"
#include "ymos.h"
#include "dlist.h"
#include "syshelp.h"
#include "lcdpanel.h"
