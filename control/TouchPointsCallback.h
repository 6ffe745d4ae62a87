#pragma once

class TouchFramePipeline;

// The device link's entry for every touch packet, on its receive threads: the packet's
// payload (from byte 8), its length field and the module number. Forwards to the registered
// pipeline and does nothing while none is registered.
void touchPointsCallback(const unsigned char *payload, int length, int nDevNum);

// The controller registers its pipeline when it is constructed and clears the registration
// (nullptr) first thing when it is destroyed.
void registerTouchPipeline(TouchFramePipeline *pipeline);
TouchFramePipeline *registeredTouchPipeline();
