#pragma once
// The engine runtime: scene objects and components with their lifecycle, routines, delayed calls
// by name, the registry of component classes, scene events, scene files and loading, time, the
// main-thread queue, the log and the trace. See platform/engine/runtime.h for the frame's phases
// and platform/engine/object.h for the lifecycle order.
#include "platform/engine/events.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/operation.h"
#include "platform/engine/registry.h"
#include "platform/engine/routine.h"
#include "platform/engine/runtime.h"
#include "platform/engine/value.h"
