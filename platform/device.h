#pragma once
// The device: application (version, system language, open an address, quit, frame rate,
// reachability), screen, device orientation and input, cameras and their rays, colliders and the
// physics raycast, the character controller, system information, the local date and time, and
// the network's echo probe. Services are installed by app/ or tests (DeviceService::Install,
// NetworkService::Install); headless ones serve when none is.
#include "platform/device/application.h"
#include "platform/device/camera.h"
#include "platform/device/date_time.h"
#include "platform/device/device_service.h"
#include "platform/device/input.h"
#include "platform/device/network.h"
#include "platform/device/number_format.h"
#include "platform/device/physics.h"
#include "platform/device/screen.h"
#include "platform/device/system_language.h"
