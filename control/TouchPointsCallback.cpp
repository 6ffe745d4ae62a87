/*
 * Hands each packet to the pipeline current at that moment, fetched once so that the check and the
 * call agree.
 */
#include "control/TouchPointsCallback.h"

#include "control/TouchFramePipeline.h"

platform::Service<TouchFramePipeline> touchCallbackPipeline;

void touchPointsCallback(const unsigned char *payload, int length, int nDevNum)
{
    if (TouchFramePipeline *pipeline = touchCallbackPipeline.current())
        pipeline->receiveTouchPoints(payload, length, nDevNum);
}
