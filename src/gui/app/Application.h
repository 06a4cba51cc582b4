// The application object under its older name; there is one class, CCalvaroApp.
#pragma once

#include "gui/app/CalvaroApp.h"

namespace morvane::gui {

using CApplication = CCalvaroApp;

}  // namespace morvane::gui
