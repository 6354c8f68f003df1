// What platform/ offers: our stand-in for the desktop class library and OS services.
#pragma once

#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/faces.h"
#include "platform/formats.h"
#include "platform/placement.h"
#include "platform/services.h"
#include "platform/text_file.h"
#include "platform/threaded_timer.h"
#include "platform/tray.h"
