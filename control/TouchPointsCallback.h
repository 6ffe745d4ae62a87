#pragma once

#include "platform/Service.h"

class TouchFramePipeline;

// The device link's entry for every touch packet, on its receive threads: the packet's
// payload (from byte 8), its length field and the module number. Forwards to the installed
// pipeline and does nothing while none is installed.
void touchPointsCallback(const unsigned char *payload, int length, int nDevNum);

// The pipeline the callback forwards to; none by default. The controller installs its own
// when it is constructed and ends the install first thing when it is destroyed (see
// platform/Service.h).
extern platform::Service<TouchFramePipeline> touchCallbackPipeline;
